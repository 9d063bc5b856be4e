#include "platform/qt/localsocketinstanceguard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>

namespace {
constexpr int kConnectTimeoutMs = 500;
constexpr int kWriteTimeoutMs = 2000;
constexpr qint64 kMaxMessageBytes = 1 << 20;
}

bool LocalSocketInstanceGuard::sendToRunning(const QString& name, const QStringList& arguments)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact));
    socket.flush();
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(kWriteTimeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWriteTimeoutMs);
    return true;
}

bool LocalSocketInstanceGuard::listen(const QString& name, MessageHandler handler)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(name)) {
        // A socket file left by a crashed instance: nobody answered on it
        // (sendToRunning failed before we got here), so it is safe to remove.
        QLocalServer::removeServer(name);
        if (!m_server.listen(name))
            return false;
    }
    QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this, handler] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
                buffer->append(socket->readAll());
                if (buffer->size() > kMaxMessageBytes)
                    socket->abort();
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, buffer, handler] {
                buffer->append(socket->readAll());
                const QJsonDocument doc = QJsonDocument::fromJson(*buffer);
                if (doc.isArray()) {
                    QStringList args;
                    for (const auto& value : doc.array())
                        args.append(value.toString());
                    handler(args);
                }
                socket->deleteLater();
            });
        }
    });
    return true;
}
