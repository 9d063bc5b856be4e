#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>
#include <utility>

class QTcpSocket;

// A scripted HTTP/1.1 server on a loopback address: it parses each request
// (Content-Length bodies) and hands it to the handler, which writes what
// the test wants, or nothing at all.
class FakeHttpServer : public QObject
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        std::optional<QByteArray> header(const QByteArray& name) const;
    };
    using Handler = std::function<void(const Request& request, QTcpSocket& socket)>;
    // One part of a multipart/form-data body.
    struct FormPart
    {
        QByteArray name;
        QByteArray headers;
        QByteArray body;
    };

    explicit FakeHttpServer(const QString& address = QStringLiteral("127.0.0.1"));

    QString url() const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Stop reading once the request's headers are in, so that a large body
    // backs up in the sender.
    void setStallAfterHeaders(bool stall) { m_stallAfterHeaders = stall; }

    QList<Request> requests;
    int connections = 0;
    bool headersSeen = false;

    static QByteArray response(int status, const QByteArray& reason, const QByteArray& body,
        const QByteArray& contentType = "application/json;charset=utf-8");
    // Answers once and closes.
    static Handler answer(int status, const QByteArray& reason, const QByteArray& body);
    // The parts of a multipart/form-data request in order, up to the first
    // one that is cut off; none when the request is not such a form.
    static QList<FormPart> formParts(const Request& request);

private:
    void onConnection();
    void onData(QTcpSocket* socket);

    QTcpServer m_server;
    Handler m_handler;
    bool m_stallAfterHeaders = false;
};
