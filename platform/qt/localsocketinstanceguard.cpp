#include "platform/qt/localsocketinstanceguard.h"

#include "platform/qt/localsocketprivacy.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
constexpr int kConnectTimeoutMs = 500;
constexpr int kWriteTimeoutMs = 2000;
constexpr qint64 kMaxMessageBytes = 1 << 20;
}

std::unique_ptr<QLocalSocket> LocalSocketInstanceGuard::connectToRunning(
    const QString& name, const QString& ownFolder)
{
    const std::optional<QString> address = LocalSocketPrivacy::socketAddress(name, ownFolder);
    if (!address)
        return nullptr;
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(*address);
    if (!socket->waitForConnected(kConnectTimeoutMs))
        return nullptr;
    if (!LocalSocketPrivacy::peerIsThisUser(socket->socketDescriptor()))
        return nullptr;
    return socket;
}

bool LocalSocketInstanceGuard::isRunning(const QString& name, const QString& ownFolder)
{
    return connectToRunning(name, ownFolder) != nullptr;
}

bool LocalSocketInstanceGuard::sendToRunning(
    const QString& name, const QString& ownFolder, const QStringList& arguments)
{
    const std::unique_ptr<QLocalSocket> connected = connectToRunning(name, ownFolder);
    if (!connected)
        return false;
    QLocalSocket& socket = *connected;
    socket.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact));
    socket.flush();
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(kWriteTimeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWriteTimeoutMs);
    return true;
}

bool LocalSocketInstanceGuard::listen(const QString& name, const QString& ownFolder, MessageHandler handler)
{
    const std::optional<QString> address = LocalSocketPrivacy::socketAddress(name, ownFolder);
    if (!address)
        return false;
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(*address)) {
        // A socket file left by a crashed instance: nobody answered on it
        // (sendToRunning failed and the data folder's lock is ours), so it
        // is safe to remove.
        QLocalServer::removeServer(*address);
        if (!m_server.listen(*address))
            return false;
    }
    QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this, handler] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            if (!LocalSocketPrivacy::peerIsThisUser(socket->socketDescriptor())) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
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
