/*
 * Speaks just enough HTTP/1.1 over a plain socket to send hand-written bytes and cut the answers
 * out of the stream. Received bytes collect in m_buffer through drain, and readResponse removes
 * one answer at a time from its front, so the answers to several requests on one connection can be
 * read by successive calls. fetch chains connecting, sending and reading on a client of its own,
 * while gunzip works on a body apart from any connection.
 */
#include "tests/support/rawhttpclient.h"

#include "tests/support/testutils.h"

#include <zlib.h>

QByteArray RawHttpResponse::header(QByteArrayView name) const
{
    for (const auto& field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return {};
}

bool RawHttpClient::connectTo(
    const QHostAddress& address, quint16 port, const QHostAddress& sourceAddress, int timeoutMs)
{
    if (!sourceAddress.isNull() && !m_socket.bind(sourceAddress)) {
        ADD_FAILURE() << m_socket.errorString().toStdString();
        return false;
    }
    m_socket.connectToHost(address, port);
    // The unconnected state also ends the wait, so a refused connect returns false at once instead
    // of using up the time-out.
    return waitUntil(
               [this] {
                   return m_socket.state() == QAbstractSocket::ConnectedState
                       || m_socket.state() == QAbstractSocket::UnconnectedState;
               },
               timeoutMs)
        && m_socket.state() == QAbstractSocket::ConnectedState;
}

void RawHttpClient::send(const QByteArray& bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

void RawHttpClient::drain()
{
    m_buffer += m_socket.readAll();
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        m_closed = true;
}

bool RawHttpClient::isOpen() const
{
    return !m_closed && m_socket.state() == QAbstractSocket::ConnectedState;
}

std::optional<RawHttpResponse> RawHttpClient::readResponse(int timeoutMs, bool headRequest)
{
    std::optional<RawHttpResponse> result;
    waitUntil(
        [&] {
            drain();
            if (result)
                return true; // the wait asks again after a success
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            // Without a full header block the wait goes on, unless the connection has closed; then
            // it ends with the result still empty.
            if (end < 0)
                return m_closed;
            const QList<QByteArray> lines = m_buffer.left(end).split('\n');
            RawHttpResponse response;
            const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
            response.status = statusLine.size() > 1 ? statusLine[1].toInt() : 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    response.headers.append(
                        { lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed() });
            }
            // A HEAD answer may announce the length of a body it does not carry, so 0 is used for
            // it; a missing header also converts to 0.
            const qsizetype length = headRequest ? 0 : response.header("content-length").toLongLong();
            if (m_buffer.size() < end + 4 + length)
                return m_closed;
            response.body = m_buffer.mid(end + 4, length);
            // Bytes past this answer stay for the next call: with the blank line found at 40 and a
            // length of 10, 54 bytes go.
            m_buffer.remove(0, end + 4 + length);
            result = std::move(response);
            return true;
        },
        timeoutMs);
    return result;
}

bool RawHttpClient::waitForClosed(int timeoutMs)
{
    return waitUntil(
        [this] {
            drain();
            return m_closed;
        },
        timeoutMs);
}

QByteArray RawHttpClient::request(const QByteArray& method, const QByteArray& path,
    const QList<QByteArray>& headerLines, const QByteArray& body)
{
    QByteArray bytes = method + ' ' + path + " HTTP/1.1\r\nHost: test\r\n";
    for (const QByteArray& line : headerLines)
        bytes += line + "\r\n";
    // A POST states its length even when the body is empty, as "Content-Length: 0".
    if (!body.isEmpty() || method == "POST")
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return bytes + "\r\n" + body;
}

std::optional<RawHttpResponse> RawHttpClient::fetch(
    const QHostAddress& address, quint16 port, const QByteArray& bytes, int timeoutMs)
{
    RawHttpClient client;
    if (!client.connectTo(address, port))
        return std::nullopt;
    client.send(bytes);
    return client.readResponse(timeoutMs, bytes.startsWith("HEAD "));
}

QByteArray gunzip(const QByteArray& data)
{
    z_stream stream {};
    // 15 is the largest window size, and adding 16 makes zlib accept only a gzip wrapper.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return {};
    QByteArray out;
    char buffer[16384];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    int rc = Z_OK;
    // Each round yields up to 16384 bytes. Truncated input ends the loop with Z_BUF_ERROR once no
    // progress is possible, and the partial output is then dropped.
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    return rc == Z_STREAM_END ? out : QByteArray();
}
