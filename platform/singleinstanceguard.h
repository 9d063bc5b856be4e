#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;

// Lets one instance per name run; a later one hands its arguments over.
// `ownFolder` is a folder of this user's (inside the data folder) that
// holds the channel where the system offers no private runtime folder.
// The data folder's lock, not this channel, decides which instance runs.
class SingleInstanceGuard
{
public:
    using MessageHandler = std::function<void(const QStringList& arguments)>;
    // A command for the running instance to carry out: its request (one
    // line of text) and the channel to answer on, open until the handler
    // closes it or the other end goes (it is deleted then; hold it weakly).
    using SessionHandler = std::function<void(const QByteArray& request, QIODevice* channel)>;
    virtual ~SingleInstanceGuard() = default;

    // True when an instance of that name runs (as this user).
    virtual bool isRunning(const QString& name, const QString& ownFolder) = 0;
    // Sends the arguments to a running instance of that name. True when one
    // received them; this process should then end.
    virtual bool sendToRunning(const QString& name, const QString& ownFolder, const QStringList& arguments)
        = 0;
    // Becomes the running instance of that name; messages of later
    // instances reach the handler on the main event loop.
    virtual bool listen(const QString& name, const QString& ownFolder, MessageHandler handler) = 0;
    // Set before listen(): requests that openSession() sends reach it.
    virtual void setSessionHandler(SessionHandler handler) = 0;
    // Sends a request (one line, no line break) to the running instance
    // of that name and answers the channel its reply arrives on, or none
    // when no instance runs as this user.
    virtual std::unique_ptr<QIODevice> openSession(
        const QString& name, const QString& ownFolder, const QByteArray& request)
        = 0;
};
