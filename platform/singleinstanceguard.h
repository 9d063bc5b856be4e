#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Lets one instance per name run; a later one hands its arguments over.
// `ownFolder` is a folder of this user's (inside the data folder) that
// holds the channel where the system offers no private runtime folder.
// The data folder's lock, not this channel, decides which instance runs.
class SingleInstanceGuard
{
public:
    using MessageHandler = std::function<void(const QStringList& arguments)>;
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
};
