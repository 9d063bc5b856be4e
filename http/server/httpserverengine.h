#pragma once

#include "http/server/httpexchange.h"
#include "http/server/httprouter.h"
#include "http/server/httpserverlimits.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <list>
#include <memory>
#include <optional>
#include <unordered_map>

class QSocketNotifier;

// A key and certificate in PEM form for serving over TLS.
struct HttpTlsCredentials
{
    QByteArray keyPem;
    QByteArray certificatePem;
};

class HttpAdmission;
struct MHD_Daemon;
struct sockaddr_in;

// An HTTP/1.1 server on one IPv4 address and port, run by libmicrohttpd on
// the Qt event loop of the thread that creates it: the library's epoll
// descriptor is watched by a socket notifier and its time-outs by a
// single-shot timer, so route handlers run on that loop and may await.
// Connections are taken in by HttpAdmission, which queues a peer's
// connections beyond its share instead of refusing them.
class HttpServerEngine : public QObject
{
    Q_OBJECT
public:
    // The limits are shrunk to what the process's descriptors can hold.
    explicit HttpServerEngine(HttpRouter router, HttpServerLimits limits = {}, QObject* parent = nullptr);
    ~HttpServerEngine() override;

    // Serve TLS 1.3 only, with these credentials; before listen().
    void useTls(HttpTlsCredentials credentials) { m_tls = std::move(credentials); }
    bool isTls() const { return m_tls.has_value(); }
    // Binds that one address (never the wildcard) and serves. False with the
    // system's error text when the socket cannot be bound or the server not
    // started.
    bool listen(const QHostAddress& address, quint16 port, QString* errorText = nullptr);
    // Stops serving at once: open connections are dropped, the port freed.
    void close();

    bool isListening() const { return m_daemon != nullptr; }
    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }
    const HttpServerLimits& limits() const { return m_limits; }
    // Connections being served, and those waiting for a slot of their peer.
    int connectionCount() const { return int(m_connections.size()); }
    int queuedCount() const;

private:
    struct Connection;
    friend struct HttpServerEngineCallbacks;

    void runDaemon();
    void wake();
    void scheduleRun();
    bool serve(int fd, const sockaddr_in& peer);
    // Crowded, or other connections of the peer wait for its slot.
    bool closeAfterAnswer(quint32 address) const;
    void awaitHeader(Connection* connection);
    void stopAwaitingHeader(Connection* connection);
    void cutOffSlowHeaders();
    void closeIdleConnectionOf(quint32 address);
    void peerHungUp(int fd);
    void stopDaemon();

    HttpRouter m_router;
    HttpServerLimits m_limits;
    std::optional<HttpTlsCredentials> m_tls;
    MHD_Daemon* m_daemon = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<HttpAdmission> m_admission;
    // Handed to requests as a weak reference: a request that outlives the
    // server finds it gone.
    std::shared_ptr<const HttpExchange::Server> m_link;
    std::shared_ptr<const HttpEndpoint> m_notFound;
    QTimer m_timer;
    QHostAddress m_address;
    quint16 m_port = 0;
    // By socket.
    std::unordered_map<int, Connection*> m_connections;
    // Those waiting for a header, earliest deadline first: every deadline
    // is the same time from when the wait began.
    std::list<Connection*> m_awaitingHeader;
    bool m_running = false;
    bool m_closeRequested = false;
    bool m_wakeRequested = false;
};
