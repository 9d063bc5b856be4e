#pragma once

#include "http/server/httprouter.h"
#include "http/server/httpserverlimits.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <memory>
#include <unordered_set>

class QSocketNotifier;
class HttpExchange;
struct MHD_Daemon;

// An HTTP/1.1 server on one IPv4 address and port, run by libmicrohttpd on
// the Qt event loop of the thread that creates it: the library's epoll
// descriptor is watched by a socket notifier and its time-outs by a
// single-shot timer, so route handlers run on that loop and may await.
class HttpServerEngine : public QObject
{
    Q_OBJECT
public:
    explicit HttpServerEngine(HttpRouter router, HttpServerLimits limits = {}, QObject* parent = nullptr);
    ~HttpServerEngine() override;

    // Binds that one address (never the wildcard) and serves. False with the
    // system's error text when the socket cannot be bound or the server not
    // started.
    bool listen(const QHostAddress& address, quint16 port, QString* errorText = nullptr);
    // Stops serving at once: open connections are dropped, the port freed.
    void close();

    bool isListening() const { return m_daemon != nullptr; }
    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }
    int connectionCount() const { return int(m_connections.size()); }

private:
    struct Connection;
    friend struct HttpServerEngineCallbacks;

    void runDaemon();
    void wake();
    void scheduleRun();
    void cutOffSlowHeaders();
    void stopDaemon();

    HttpRouter m_router;
    HttpServerLimits m_limits;
    MHD_Daemon* m_daemon = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Handed to requests as a weak reference: a request that outlives the
    // server finds it gone.
    std::shared_ptr<const std::function<void()>> m_wake;
    std::shared_ptr<const HttpEndpoint> m_notFound;
    QTimer m_timer;
    QHostAddress m_address;
    quint16 m_port = 0;
    std::unordered_set<Connection*> m_connections;
    bool m_running = false;
    bool m_closeRequested = false;
    bool m_wakeRequested = false;
};
