/*
 * Brings the HTTP server up and down as a small state machine. startServer marks the start and
 * queues the rest on the event loop. The queued part lists the machine's addresses, chooses one,
 * tries ports until the plain engine listens, then tries a TLS engine beside it and reports
 * through a callback. Both engines get a router from handler, so they answer the same routes. The
 * preferred address and the credentials are read during the queued part; changing them later
 * leaves bound sockets as they are.
 */
#include "server/commonhttpserver.h"

#include "core/baselogutils.h"
#include "core/logutils.h"
#include "platform/networkinterfaces.h"
#include "http/server/httpserverengine.h"

#include <QRandomGenerator>
#include <QTimer>

#include <limits>

CommonHttpServer::CommonHttpServer(
    const NetworkInterfaces& interfaces, HttpServerLimits limits, QObject* parent)
    : QObject(parent)
    , m_interfaces(interfaces)
    , m_limits(limits)
{
}

// Defined here because the header only forward-declares the engine and the credentials, and
// unique_ptr needs complete types to destroy them.
CommonHttpServer::~CommonHttpServer() = default;

void CommonHttpServer::startServer()
{
    // A start while started just calls the callback again; one during a start or stop is dropped
    // without a callback. A failed start leaves ESS_NONE, so it can be tried again.
    switch (m_state) {
    case EServerState::ESS_Started:
        if (m_startedCallback)
            m_startedCallback();
        return;
    case EServerState::ESS_Starting:
    case EServerState::ESS_Stopping:
        return;
    case EServerState::ESS_NONE:
    case EServerState::ESS_Stopped:
        break;
    }
    // Set before queueing, so a second call made before the loop runs cannot queue a second start.
    m_state = EServerState::ESS_Starting;
    // Not awaited: the outcome reaches the callbacks.
    QTimer::singleShot(0, this, [this] { startServerInner(); });
}

void CommonHttpServer::startServerInner()
{
    // An exception must not escape into the event loop; it becomes a failed start instead.
    try {
        runStartSequence();
    } catch (const std::exception& e) {
        LogUtils::e(QStringLiteral("server error ") + QString::fromUtf8(e.what()), true);
        failStart(CommonErrors::networkUnavailable());
    } catch (...) {
        LogUtils::e(QStringLiteral("server error unknown failure"), true);
        failStart(CommonErrors::networkUnavailable());
    }
}

void CommonHttpServer::runStartSequence()
{
    if (!initRes()) {
        failStart(CommonError::make(CommonErrors::kGeneric, CommonErrors::kResourceInitFailedMsg));
        return;
    }
    m_addressList.clear();
    for (const NetworkAddressEntry& entry : m_interfaces.ipv4Addresses())
        m_addressList.append(ServerAddressItem(entry.interfaceName, entry.address));
    if (m_addressList.isEmpty()) {
        BaseLogUtils::e(QString(), QStringLiteral("net interface is empty"));
        failStart(CommonErrors::networkUnavailable());
        return;
    }
    m_currentAddress = chooseAddress(m_addressList, m_preferredAddress);

    qint64 port = getInitPort();
    // Each attempt builds a new engine and keeps it only once it listens; a failed one is
    // destroyed at the end of its turn.
    for (int attempt = 0; attempt < kMaxBindAttempts; ++attempt) {
        auto server = std::make_unique<HttpServerEngine>(handler(), m_limits);
        QString error;
        if (server->listen(*m_currentAddress->address(), quint16(port), &error)) {
            m_server = std::move(server);
            break;
        }
        // Through the log, whose console a command keeps quiet: a port
        // taken is routine, and the next one is tried.
        LogUtils::e(QStringLiteral("server error ") + error, true);
        port = tryNextPort(port);
    }
    if (!m_server) {
        failStart(CommonErrors::networkUnavailable());
        return;
    }
    // Comes after the plain bind because the TLS ports are counted from the port really bound.
    startTls(m_server->port());
    m_state = EServerState::ESS_Started;
    if (m_startedCallback)
        m_startedCallback();
}

void CommonHttpServer::startTls(qint64 plainPort)
{
    if (!m_tlsCredentials)
        return;
    // A plain port of 51016 gives 51116 to 51125. The upper limit keeps the cast to quint16 from
    // wrapping to a low port; from a plain port of 65436 on, no TLS port is tried.
    for (qint64 port = plainPort + kTlsPortOffset;
         port < plainPort + kTlsPortOffset + kMaxBindAttempts && port <= std::numeric_limits<quint16>::max();
         ++port) {
        auto server = std::make_unique<HttpServerEngine>(handler(), m_limits);
        server->useTls(*m_tlsCredentials);
        QString error;
        if (server->listen(*m_currentAddress->address(), quint16(port), &error)) {
            m_tlsServer = std::move(server);
            return;
        }
        BaseLogUtils::e(QStringLiteral("tls server error "), error);
    }
}

void CommonHttpServer::setTlsCredentials(std::optional<HttpTlsCredentials> credentials)
{
    m_tlsCredentials = credentials ? std::make_unique<HttpTlsCredentials>(std::move(*credentials)) : nullptr;
}

quint16 CommonHttpServer::tlsPort() const
{
    return m_tlsServer ? m_tlsServer->port() : 0;
}

void CommonHttpServer::failStart(const CommonError& error)
{
    // The state is reset before the callback, so the callback may itself call startServer.
    m_state = EServerState::ESS_NONE;
    if (m_errorCallback)
        m_errorCallback(error);
}

void CommonHttpServer::stopServer()
{
    // A stop during ESS_Starting does nothing and does not cancel the queued start.
    if (m_state != EServerState::ESS_Started)
        return;
    m_state = EServerState::ESS_Stopping;
    // A stop from inside a request finishes once the library's call has
    // returned, so the engines go when the loop gets back to them.
    for (std::unique_ptr<HttpServerEngine>* server : { &m_server, &m_tlsServer }) {
        if (*server) {
            (*server)->close();
            // release empties the pointer at once, so getUrl and tlsPort already give their
            // unbound answers when the stopped callback runs.
            server->release()->deleteLater();
        }
    }
    m_state = EServerState::ESS_Stopped;
    LogUtils::d(QStringLiteral("server stopped"));
    if (m_stoppedCallback)
        m_stoppedCallback();
}

bool CommonHttpServer::initRes()
{
    m_resourcesReady = true;
    return true;
}

qint64 CommonHttpServer::getInitPort()
{
    m_portRanges.clear();
    // Builds the bases 10000 to 50000 with first ports 11016 to 51016, dropping the try counts of
    // the previous start.
    for (qint64 i = 1; i <= 5; ++i) {
        const qint64 base = i * 10000;
        // The first port of the last range is the one about to be tried.
        m_portRanges.emplace_back(base, PortTryRangeItem(base + 1016, base == 50000 ? 1 : 0));
    }
    return kInitPort;
}

qint64 CommonHttpServer::tryNextPort(qint64 failedPort)
{
    if (m_portRanges.empty())
        return failedPort + 1;
    // Integer division cuts the port to its base: 51016 becomes 50000. A port whose base has no
    // range goes to the random pick below.
    const qint64 base = failedPort / 10000 * 10000;
    for (auto& [rangeBase, range] : m_portRanges) {
        if (rangeBase == base && range.triedCount() < 2)
            return range.getTryPort();
    }
    // This pick ignores triedCount, so a used-up range can come up again; the attempt limit in
    // runStartSequence ends the search.
    return m_portRanges[size_t(pickRandomRange(int(m_portRanges.size())))].second.getTryPort();
}

int CommonHttpServer::pickRandomRange(int count)
{
    return int(QRandomGenerator::global()->bounded(count));
}

HttpRouter CommonHttpServer::handler()
{
    HttpRouter router;
    onPathRouter(router);
    router.addCatchAll(
        [](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse::text(404, kPageNotFound); });
    return router;
}

void CommonHttpServer::onPathRouter(HttpRouter&) { }

QString CommonHttpServer::getUrl() const
{
    if (!m_server)
        return QStringLiteral("http://localhost");
    return QStringLiteral("http://%1:%2").arg(m_server->address().toString()).arg(m_server->port());
}

QString CommonHttpServer::getIPStr() const
{
    return m_server ? m_server->address().toString() : QStringLiteral("127.0.0.1");
}

qint64 CommonHttpServer::getPort()
{
    return m_server ? qint64(m_server->port()) : getInitPort();
}

bool CommonHttpServer::isAddressSameAsCur(const ServerAddressItem& item) const
{
    // The current address outlives a stop or a failed bind; before the first choice the answer is
    // false.
    return m_currentAddress && *m_currentAddress == item;
}

ServerAddressItem CommonHttpServer::chooseAddress(
    const QList<ServerAddressItem>& addresses, const std::optional<ServerAddressItem>& preferred)
{
    if (!preferred)
        return addresses.first();
    const ServerAddressItem* sameInterface = nullptr;
    for (const ServerAddressItem& item : addresses) {
        if (item.interfaceName() != preferred->interfaceName())
            continue;
        // An interface can appear once per address, so the search goes on past its first entry:
        // with entries A and B on one interface, a preferred B still gets B, while an unknown C
        // gets A.
        if (item.address() && preferred->address() && item.addressText() == preferred->addressText())
            return item;
        if (!sameInterface)
            sameInterface = &item;
    }
    return sameInterface ? *sameInterface : addresses.first();
}
