/*
 * Lets a second process find the running one over a local socket and hand it arguments or open a
 * command session. On the calling side isRunning, sendToRunning and openSession all go through
 * connectToRunning; on the running side listen checks each connection and accept tells the two
 * kinds of message apart. Both sides must use the same name and folder, as the socket address is
 * made from them.
 */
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
    // Checked before anything is written, so no arguments reach another user's process.
    if (!LocalSocketPrivacy::peerIsThisUser(socket->socketDescriptor()))
        return nullptr;
    return socket;
}

bool LocalSocketInstanceGuard::isRunning(const QString& name, const QString& ownFolder)
{
    // The connection closes again at once. The running instance then sees an empty message, which
    // is no JSON array, and calls no handler.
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
    // flush may have sent everything already, and waiting with nothing left to write returns
    // false; hence the count is checked first.
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(kWriteTimeoutMs))
        return false;
    // Closing marks the end of the array; the other side parses it only then.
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
    // Has to be set before listen to take effect.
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
        // One signal may stand for several waiting connections.
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            if (!LocalSocketPrivacy::peerIsThisUser(socket->socketDescriptor())) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            accept(socket, handler);
        }
    });
    return true;
}

void LocalSocketInstanceGuard::accept(QLocalSocket* socket, const MessageHandler& handler)
{
    // deleteLater waits for the event loop, so the handler connected to the same signal below
    // still runs on a live socket.
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A hand-over is a JSON array read to the end; a session's request is
    // one line holding an object, answered on the same connection.
    auto buffer = std::make_shared<QByteArray>();
    auto session = std::make_shared<bool>(false);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer, session] {
        // From here on the bytes belong to the session handler and stay unread in the socket.
        if (*session)
            return;
        buffer->append(socket->readAll());
        if (buffer->size() > kMaxMessageBytes) {
            socket->abort();
            return;
        }
        const qsizetype end = buffer->indexOf('\n');
        // An array starts with "[" and keeps collecting until the disconnect. For {"a":1} and a
        // newline, end is 7 and the handler gets the 7 bytes before it.
        if (!buffer->startsWith('{') || end < 0)
            return;
        *session = true;
        // Looked up when a request arrives, so the handler may be set after listen.
        if (!m_sessionHandler) {
            socket->disconnectFromServer();
            return;
        }
        m_sessionHandler(buffer->left(end), socket);
    });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, buffer, session, handler] {
        if (*session)
            return;
        buffer->append(socket->readAll());
        const QJsonDocument doc = QJsonDocument::fromJson(*buffer);
        if (doc.isArray()) {
            QStringList args;
            for (const auto& value : doc.array())
                args.append(value.toString());
            handler(args);
        }
    });
}

std::unique_ptr<QIODevice> LocalSocketInstanceGuard::openSession(
    const QString& name, const QString& ownFolder, const QByteArray& request)
{
    std::unique_ptr<QLocalSocket> socket = connectToRunning(name, ownFolder);
    if (!socket)
        return nullptr;
    socket->write(request + '\n');
    // False also when nothing was left to write, so only remaining bytes count as failure.
    if (!socket->waitForBytesWritten(kWriteTimeoutMs) && socket->bytesToWrite() > 0)
        return nullptr;
    return socket;
}
