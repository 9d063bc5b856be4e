#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QTcpSocket>

#include <optional>

struct RawHttpResponse
{
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(QByteArrayView name) const;
};

// A client that writes raw bytes and reads answers on the caller's event
// loop (waits spin it, bounded), so the server under test keeps running.
class RawHttpClient
{
public:
    // Connects from sourceAddress when one is given.
    bool connectTo(const QHostAddress& address, quint16 port, const QHostAddress& sourceAddress = {},
        int timeoutMs = 3000);
    void send(const QByteArray& bytes);
    // One answer, framed by its content-length (none for a HEAD request);
    // nothing when it does not come in time or the connection closes first.
    std::optional<RawHttpResponse> readResponse(int timeoutMs = 5000, bool headRequest = false);
    // True once the server has closed the connection.
    bool waitForClosed(int timeoutMs);
    bool isOpen() const;
    // Bytes received and not yet read as an answer.
    QByteArray pending() const { return m_buffer; }
    QTcpSocket& socket() { return m_socket; }

    static QByteArray request(const QByteArray& method, const QByteArray& path,
        const QList<QByteArray>& headerLines = {}, const QByteArray& body = {});
    // Connects, sends one request and reads its answer.
    static std::optional<RawHttpResponse> fetch(
        const QHostAddress& address, quint16 port, const QByteArray& bytes, int timeoutMs = 5000);

private:
    void drain();

    QTcpSocket m_socket;
    QByteArray m_buffer;
    bool m_closed = false;
};

// The gunzipped form of a gzip body; empty when it is not one.
QByteArray gunzip(const QByteArray& data);
