/*
 * Plays the server in tests of HTTP clients. Bytes are gathered for each socket in its "pending"
 * property until the headers and the announced body are complete; then the request is recorded and
 * given to the handler, which writes the answer itself. In stalling mode the server stops reading
 * once headers have arrived, records no request and sends no answer.
 */
#include "tests/support/fakehttpserver.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

std::optional<QByteArray> FakeHttpServer::Request::header(const QByteArray& name) const
{
    // The first header of that name wins; a header with an empty value is still told apart from a
    // missing one.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

FakeHttpServer::FakeHttpServer(const QString& address)
{
    // Port 0 takes any free port, which url() reports afterwards.
    EXPECT_TRUE(m_server.listen(QHostAddress(address), 0)) << address.toStdString();
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
}

QString FakeHttpServer::url() const
{
    return QStringLiteral("http://%1:%2").arg(m_server.serverAddress().toString()).arg(m_server.serverPort());
}

QByteArray FakeHttpServer::response(
    int status, const QByteArray& reason, const QByteArray& body, const QByteArray& contentType)
{
    // The length counts bytes, not characters, so a body in UTF-8 comes out right.
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

FakeHttpServer::Handler FakeHttpServer::answer(int status, const QByteArray& reason, const QByteArray& body)
{
    // Captures by value, because the handler runs long after the arguments are gone.
    return [=](const Request&, QTcpSocket& socket) {
        socket.write(response(status, reason, body));
        // Closes only after the bytes just written have been sent.
        socket.disconnectFromHost();
    };
}

QList<FakeHttpServer::FormPart> FakeHttpServer::formParts(const Request& request)
{
    QList<FormPart> parts;
    const QByteArray contentType = request.header("Content-Type").value_or(QByteArray());
    if (!contentType.startsWith("multipart/form-data; boundary="))
        return parts;
    // In the body a delimiter has two more dashes than the header's value: boundary=abc is looked
    // for as --abc.
    const QByteArray boundary = "--" + contentType.mid(contentType.indexOf('=') + 1);
    qsizetype at = request.body.indexOf(boundary);
    while (at >= 0) {
        // The 2 skips the line break behind the delimiter. Behind the closing delimiter no header
        // block follows, so the search below fails and ends the loop.
        const qsizetype headersStart = at + boundary.size() + 2;
        const qsizetype headersEnd = request.body.indexOf("\r\n\r\n", headersStart);
        if (headersEnd < 0)
            break;
        const qsizetype next = request.body.indexOf("\r\n" + boundary, headersEnd);
        if (next < 0)
            break;
        FormPart part;
        part.headers = request.body.mid(headersStart, headersEnd - headersStart);
        const qsizetype nameAt = part.headers.indexOf("name=\"") + 6;
        part.name = part.headers.mid(nameAt, part.headers.indexOf('"', nameAt) - nameAt);
        // The 4 is the blank line after the headers. With headersEnd at 100 and a body of 5 bytes,
        // next is 109 and the length 109 - 100 - 4 = 5.
        part.body = request.body.mid(headersEnd + 4, next - headersEnd - 4);
        parts.append(part);
        // Skips the line break only: the delimiter that ends this part also opens the next.
        at = next + 2;
    }
    return parts;
}

void FakeHttpServer::onConnection()
{
    // One signal can stand for several waiting connections, so all of them are taken.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++connections;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
    }
}

void FakeHttpServer::onData(QTcpSocket* socket)
{
    QByteArray buffer = socket->property("pending").toByteArray();
    // headersSeen belongs to the server and not to one socket, so while stalling, later
    // connections are not read either.
    if (m_stallAfterHeaders && headersSeen) {
        // Let Qt's buffer fill up and stop draining the kernel's.
        socket->setReadBufferSize(1);
        return;
    }
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        // Keeps everything so far; the next readyRead adds to it and searches again from the
        // start.
        socket->setProperty("pending", buffer);
        return;
    }
    headersSeen = true;
    if (m_stallAfterHeaders) {
        socket->setReadBufferSize(1);
        return;
    }
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // The lines were split at the line feed, so trimmed() removes the carriage return. value()
    // gives empty text where a malformed request line has no such word.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        request.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
        if (request.headers.last().first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = request.headers.last().second.toLongLong();
    }
    // Waits until the body is complete; without a Content-Length it counts as empty. With
    // headerEnd at 50 and a length of 10, 64 bytes are needed: at 60 only 6 of the body are there.
    if (buffer.size() - headerEnd - 4 < contentLength) {
        socket->setProperty("pending", buffer);
        return;
    }
    request.body = buffer.mid(headerEnd + 4, contentLength);
    // Emptied before the handler runs, so that a further request on this connection starts afresh.
    socket->setProperty("pending", QByteArray());
    requests.append(request);
    if (m_handler)
        m_handler(request, *socket);
}
