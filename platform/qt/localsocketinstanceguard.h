#pragma once

#include "platform/singleinstanceguard.h"

#include <QLocalServer>

// Single-instance guard on a local socket (a named pipe on Windows).
// The arguments travel as one JSON array of strings per connection.
class LocalSocketInstanceGuard : public SingleInstanceGuard
{
public:
    bool sendToRunning(const QString& name, const QStringList& arguments) override;
    bool listen(const QString& name, MessageHandler handler) override;

private:
    QLocalServer m_server;
};
