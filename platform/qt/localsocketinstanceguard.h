#pragma once

#include "platform/singleinstanceguard.h"

#include <QLocalServer>

#include <QLocalSocket>

#include <memory>

// Single-instance guard on a local socket (a named pipe on Windows) in a
// place only this user can reach; both ends check that the other runs as
// this user. The arguments travel as one JSON array of strings per
// connection. A command session instead sends one line holding a JSON
// object first and keeps the connection open for the answer.
class LocalSocketInstanceGuard : public SingleInstanceGuard
{
public:
    bool isRunning(const QString& name, const QString& ownFolder) override;
    bool sendToRunning(const QString& name, const QString& ownFolder, const QStringList& arguments) override;
    bool listen(const QString& name, const QString& ownFolder, MessageHandler handler) override;
    void setSessionHandler(SessionHandler handler) override { m_sessionHandler = std::move(handler); }
    std::unique_ptr<QIODevice> openSession(
        const QString& name, const QString& ownFolder, const QByteArray& request) override;

private:
    // A connection to the running instance of that name, or none.
    static std::unique_ptr<QLocalSocket> connectToRunning(const QString& name, const QString& ownFolder);

    void accept(QLocalSocket* socket, const MessageHandler& handler);

    QLocalServer m_server;
    SessionHandler m_sessionHandler;
};
