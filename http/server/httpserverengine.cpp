#include "http/server/httpserverengine.h"

#include "core/logutils.h"
#include "http/server/httpadmission.h"
#include "http/server/httpexchange.h"

#include <QSocketNotifier>

#include <microhttpd.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
// GnuTLS priorities: its defaults, TLS 1.3 only.
constexpr const char* kTlsPriorities = "NORMAL:-VERS-ALL:+VERS-TLS1.3";

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// sendfile is given up for good after one EPIPE unless the application
// ignores SIGPIPE and says so (measured: 239 MB/s instead of ~1000).
void ignoreSigpipe()
{
    struct sigaction action
    {
    };
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}
}

// One served socket. Between requests it waits for the next header, which
// must be complete by the deadline.
struct HttpServerEngine::Connection
{
    int fd = -1;
    quint32 address = 0;
    bool awaitingHeader = false;
    // A request was answered on it: while awaiting a header it is an idle
    // keep-alive connection, which may be closed to make room.
    bool answered = false;
    qint64 headerDeadlineMs = 0;
    std::list<Connection*>::iterator awaitingAt;
    std::shared_ptr<HttpExchange> exchange;
};

struct HttpServerEngineCallbacks
{
    static MHD_Result access(void* cls, MHD_Connection* connection, const char* url, const char* method,
        const char*, const char* uploadData, size_t* uploadDataSize, void** requestContext)
    {
        auto* engine = static_cast<HttpServerEngine*>(cls);
        if (*requestContext) {
            auto* exchange = static_cast<HttpExchange*>(*requestContext);
            return exchange->process(uploadData, uploadDataSize) ? MHD_YES : MHD_NO;
        }
        const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        auto* record = info ? static_cast<HttpServerEngine::Connection*>(info->socket_context) : nullptr;
        if (!record)
            return MHD_NO;
        engine->stopAwaitingHeader(record);

        HttpRequest request;
        request.method = QByteArray(method);
        request.path = QString::fromUtf8(url);
        MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeader, &request.headers);
        if (const auto* client = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
            request.clientAddress = QHostAddress(client->client_addr);

        auto endpoint = engine->m_router.match(request.method, request.path);
        auto exchange = std::make_shared<HttpExchange>(connection, std::move(request),
            endpoint ? std::move(endpoint) : engine->m_notFound, engine->m_limits, engine->m_link);
        record->exchange = exchange;
        *requestContext = exchange.get();
        return exchange->start() ? MHD_YES : MHD_NO;
    }

    static MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, const char* value)
    {
        auto* headers = static_cast<QList<QPair<QByteArray, QByteArray>>*>(cls);
        headers->append({ QByteArray(key), QByteArray(value ? value : "") });
        return MHD_YES;
    }

    static void completed(
        void* cls, MHD_Connection* connection, void** requestContext, MHD_RequestTerminationCode)
    {
        auto* engine = static_cast<HttpServerEngine*>(cls);
        if (*requestContext) {
            static_cast<HttpExchange*>(*requestContext)->detach();
            *requestContext = nullptr;
        }
        const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        if (auto* record
            = info ? static_cast<HttpServerEngine::Connection*>(info->socket_context) : nullptr) {
            record->exchange.reset();
            record->answered = true;
            engine->awaitHeader(record);
        }
    }

    static void connectionEvent(
        void* cls, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode code)
    {
        auto* engine = static_cast<HttpServerEngine*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const auto* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            const auto* client = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            if (!fd || !client || client->client_addr->sa_family != AF_INET)
                return;
            const auto* peer = reinterpret_cast<const sockaddr_in*>(client->client_addr);
            auto* record = new HttpServerEngine::Connection;
            record->fd = fd->connect_fd;
            record->address = ntohl(peer->sin_addr.s_addr);
            engine->m_connections.emplace(record->fd, record);
            engine->awaitHeader(record);
            engine->m_admission->watch(record->fd);
            *socketContext = record;
        } else if (auto* record = static_cast<HttpServerEngine::Connection*>(*socketContext)) {
            engine->stopAwaitingHeader(record);
            engine->m_connections.erase(record->fd);
            if (engine->m_admission)
                engine->m_admission->ended(record->address);
            delete record;
            *socketContext = nullptr;
        }
    }

    static void log(void*, const char* format, va_list args)
    {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        LogUtils::d(QStringLiteral("http: %1").arg(QString::fromUtf8(text).trimmed()));
    }
};

HttpServerEngine::HttpServerEngine(HttpRouter router, HttpServerLimits limits, QObject* parent)
    : QObject(parent)
    , m_router(std::move(router))
    , m_limits(limits.fittedToDescriptors())
    , m_link(std::make_shared<const HttpExchange::Server>(HttpExchange::Server { [this] { wake(); },
          [this](const QHostAddress& peer) { return closeAfterAnswer(peer.toIPv4Address()); } }))
    , m_notFound(std::make_shared<const HttpEndpoint>(
          [](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse::text(404, "Not Found"); }))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpServerEngine::runDaemon);
}

HttpServerEngine::~HttpServerEngine()
{
    stopDaemon();
}

bool HttpServerEngine::listen(const QHostAddress& address, quint16 port, QString* errorText)
{
    auto fail = [errorText](const QString& text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    if (m_daemon)
        return fail(QStringLiteral("already listening"));
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (!isIpv4)
        return fail(QStringLiteral("not an IPv4 address: %1").arg(address.toString()));

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in socketAddress {};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    socketAddress.sin_addr.s_addr = htonl(ipv4);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) != 0
        || ::listen(fd, SOMAXCONN) != 0) {
        const QString text = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return fail(text);
    }
    socklen_t length = sizeof socketAddress;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&socketAddress), &length);

    ignoreSigpipe();
    std::vector<MHD_OptionItem> options {
        { MHD_OPTION_EXTERNAL_LOGGER, intptr_t(&HttpServerEngineCallbacks::log), nullptr },
        { MHD_OPTION_CONNECTION_LIMIT, intptr_t(m_limits.maxConnections), nullptr },
        { MHD_OPTION_CONNECTION_TIMEOUT, intptr_t(m_limits.idleTimeoutSec), nullptr },
        { MHD_OPTION_CONNECTION_MEMORY_LIMIT, intptr_t(m_limits.connectionMemory), nullptr },
        { MHD_OPTION_NOTIFY_COMPLETED, intptr_t(&HttpServerEngineCallbacks::completed), this },
        { MHD_OPTION_NOTIFY_CONNECTION, intptr_t(&HttpServerEngineCallbacks::connectionEvent), this },
        { MHD_OPTION_SIGPIPE_HANDLED_BY_APP, 1, nullptr },
    };
    unsigned int flags
        = MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG | MHD_USE_NO_LISTEN_SOCKET;
    if (m_tls) {
        // The library copies nothing: the PEM texts live in m_tls for as
        // long as the daemon runs. Older protocol versions are refused;
        // every peer that speaks TLS to us is our own program.
        flags |= MHD_USE_TLS;
        options.push_back({ MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(m_tls->keyPem.constData()) });
        options.push_back(
            { MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(m_tls->certificatePem.constData()) });
        options.push_back({ MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kTlsPriorities) });
    }
    options.push_back({ MHD_OPTION_END, 0, nullptr });
    // The logger comes first: the library reports what it finds in the
    // options through the logger it has at that point. The caps per peer
    // are kept by the admission, which takes the connections in.
    m_daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &HttpServerEngineCallbacks::access, this,
        MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
    if (!m_daemon) {
        ::close(fd);
        return fail(QStringLiteral("the HTTP library did not start"));
    }
    const auto* epoll = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_EPOLL_FD);
    m_notifier = std::make_unique<QSocketNotifier>(epoll->epoll_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &HttpServerEngine::runDaemon);
    m_admission = std::make_unique<HttpAdmission>(fd, m_limits,
        HttpAdmission::Server { [this](int socket, const sockaddr_in& peer) { return serve(socket, peer); },
            [this](quint32 peer) { closeIdleConnectionOf(peer); },
            [this](int socket) { peerHungUp(socket); } });
    m_address = address;
    m_port = ntohs(socketAddress.sin_port);
    m_closeRequested = false;
    scheduleRun();
    return true;
}

void HttpServerEngine::close()
{
    if (m_running) {
        // Inside the library's own call: stop once it has returned.
        m_closeRequested = true;
        return;
    }
    stopDaemon();
}

void HttpServerEngine::runDaemon()
{
    if (!m_daemon || m_running)
        return;
    m_running = true;
    m_wakeRequested = false;
    cutOffSlowHeaders();
    MHD_run(m_daemon);
    m_running = false;
    if (m_closeRequested) {
        stopDaemon();
        return;
    }
    // Slots freed in this run go to connections waiting for them.
    m_admission->admitWaiting();
    scheduleRun();
}

void HttpServerEngine::wake()
{
    // A resumed connection does not wake the library's descriptor here, so
    // the next run is asked for explicitly.
    m_wakeRequested = true;
    if (m_daemon && !m_running)
        m_timer.start(0);
}

void HttpServerEngine::scheduleRun()
{
    qint64 wait = -1;
    MHD_UNSIGNED_LONG_LONG timeout = 0;
    if (MHD_get_timeout(m_daemon, &timeout) == MHD_YES)
        wait = qint64(timeout);
    if (m_wakeRequested) {
        m_wakeRequested = false;
        wait = 0;
    }
    if (!m_awaitingHeader.empty()) {
        const qint64 left = std::max<qint64>(0, m_awaitingHeader.front()->headerDeadlineMs - nowMs());
        wait = wait < 0 ? left : std::min(wait, left);
    }
    if (wait < 0) {
        m_timer.stop();
        return;
    }
    // An earlier wake-up is harmless (the run finds nothing to do and
    // re-arms); re-arming for every request is not free.
    if (m_timer.isActive() && m_timer.remainingTime() <= wait)
        return;
    m_timer.start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
}

bool HttpServerEngine::serve(int fd, const sockaddr_in& peer)
{
    if (MHD_add_connection(m_daemon, fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != MHD_YES) {
        LogUtils::d(QStringLiteral("http: connection not taken: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    wake();
    return true;
}

bool HttpServerEngine::closeAfterAnswer(quint32 address) const
{
    return m_connections.size() > m_limits.keepAliveUpTo || (m_admission && m_admission->hasWaiting(address));
}

int HttpServerEngine::queuedCount() const
{
    return m_admission ? m_admission->waitingCount() : 0;
}

void HttpServerEngine::awaitHeader(Connection* connection)
{
    stopAwaitingHeader(connection);
    connection->awaitingHeader = true;
    connection->headerDeadlineMs = nowMs() + m_limits.headerDeadlineMs;
    connection->awaitingAt = m_awaitingHeader.insert(m_awaitingHeader.end(), connection);
}

void HttpServerEngine::stopAwaitingHeader(Connection* connection)
{
    if (!connection->awaitingHeader)
        return;
    m_awaitingHeader.erase(connection->awaitingAt);
    connection->awaitingHeader = false;
}

void HttpServerEngine::cutOffSlowHeaders()
{
    const qint64 now = nowMs();
    while (!m_awaitingHeader.empty() && m_awaitingHeader.front()->headerDeadlineMs <= now) {
        Connection* connection = m_awaitingHeader.front();
        // The library notices the shut-down socket and closes it itself.
        ::shutdown(connection->fd, SHUT_RDWR);
        stopAwaitingHeader(connection);
    }
}

void HttpServerEngine::closeIdleConnectionOf(quint32 address)
{
    // The peer's oldest idle keep-alive connection makes way for the one
    // that has to wait; an idle connection may be closed at any time.
    for (Connection* connection : m_awaitingHeader) {
        if (connection->address == address && connection->answered) {
            ::shutdown(connection->fd, SHUT_RDWR);
            stopAwaitingHeader(connection);
            wake();
            return;
        }
    }
}

void HttpServerEngine::peerHungUp(int fd)
{
    const auto found = m_connections.find(fd);
    if (found == m_connections.end())
        return;
    // Nothing more can come from the peer: the library reads what is left,
    // then the end, and closes the connection unless an answer is still
    // owed (a peer may half-close after its request).
    ::shutdown(fd, SHUT_RD);
    if (const auto& exchange = found->second->exchange)
        exchange->lookAgain();
    wake();
}

void HttpServerEngine::stopDaemon()
{
    m_closeRequested = false;
    if (!m_daemon)
        return;
    m_notifier.reset();
    m_timer.stop();
    // The library cannot stop with paused connections.
    for (const auto& [fd, connection] : m_connections) {
        if (connection->exchange)
            connection->exchange->resumeForShutdown();
    }
    MHD_stop_daemon(m_daemon);
    m_daemon = nullptr;
    m_admission.reset();
    for (const auto& [fd, connection] : m_connections)
        delete connection;
    m_connections.clear();
    m_awaitingHeader.clear();
}
