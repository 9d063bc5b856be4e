#pragma once

#include "core/commonerror.h"
#include "server/eserverstate.h"
#include "http/server/httprouter.h"
#include "http/server/httpserverlimits.h"
#include "server/porttryrangeitem.h"
#include "server/serveraddressitem.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class HttpServerEngine;
class NetworkInterfaces;
struct HttpTlsCredentials;

// The node's HTTP server: picks one of the machine's IPv4 addresses, finds
// a free port by a fixed scheme, binds, answers through the route table and
// reports start, stop and failure through three callbacks. Lives for the
// whole process; only the bound socket comes and goes.
class CommonHttpServer : public QObject
{
public:
    using Callback = std::function<void()>;
    using ErrorCallback = std::function<void(CommonError)>;

    static constexpr qint64 kInitPort = 51016;
    // Bind attempts per start before giving up with "network unavailable".
    static constexpr int kMaxBindAttempts = 10;
    static constexpr const char* kPageNotFound = "Page not found";
    // The TLS port is tried from this far above the plain one, then the
    // next ports up to kMaxBindAttempts in all.
    static constexpr qint64 kTlsPortOffset = 100;

    explicit CommonHttpServer(
        const NetworkInterfaces& interfaces, HttpServerLimits limits = {}, QObject* parent = nullptr);
    ~CommonHttpServer() override;

    // Returns at once: the state check and the switch to ESS_Starting happen
    // here, the rest of the start runs on the event loop and reports only
    // through the callbacks.
    virtual void startServer();
    // Only while started: drops the socket and its open connections, then
    // calls the stopped callback.
    void stopServer();
    virtual bool initRes();

    // Rebuilds the port ranges; answers the first port to try.
    qint64 getInitPort();
    qint64 tryNextPort(qint64 failedPort);
    // A fresh route table: the subclass's routes, then the catch-all 404.
    HttpRouter handler();

    // "http://" + bound address + ":" + port, or "http://localhost".
    QString getUrl() const;
    // The bound address, or "127.0.0.1".
    QString getIPStr() const;
    // The bound port; while nothing is bound, resets the port ranges and
    // answers the first port.
    qint64 getPort();
    bool isAddressSameAsCur(const ServerAddressItem& item) const;

    // With credentials, every start also serves the same routes over TLS
    // on a second port of the same address; without, plain only. Takes
    // effect at the next start.
    void setTlsCredentials(std::optional<HttpTlsCredentials> credentials);
    // The bound TLS port; 0 while none is served.
    quint16 tlsPort() const;

    // The address to serve on: the preferred one if the list has it (same
    // interface and address), else the first of the preferred interface,
    // else the first of the list. The list must not be empty.
    static ServerAddressItem chooseAddress(
        const QList<ServerAddressItem>& addresses, const std::optional<ServerAddressItem>& preferred);

    EServerState state() const { return m_state; }
    const QList<ServerAddressItem>& addressList() const { return m_addressList; }
    const std::optional<ServerAddressItem>& preferredAddress() const { return m_preferredAddress; }
    void setPreferredAddress(std::optional<ServerAddressItem> item) { m_preferredAddress = std::move(item); }
    const std::optional<ServerAddressItem>& currentAddress() const { return m_currentAddress; }
    const std::vector<std::pair<qint64, PortTryRangeItem>>& portRanges() const { return m_portRanges; }

    const Callback& startedCallback() const { return m_startedCallback; }
    void setStartedCallback(Callback callback) { m_startedCallback = std::move(callback); }
    void setStoppedCallback(Callback callback) { m_stoppedCallback = std::move(callback); }
    void setErrorCallback(ErrorCallback callback) { m_errorCallback = std::move(callback); }

protected:
    // Hook for subclasses to add their routes; the base adds none.
    virtual void onPathRouter(HttpRouter& router);
    // Which range a port falls back to once its own range is used up.
    virtual int pickRandomRange(int count);

private:
    void startServerInner();
    void runStartSequence();
    void failStart(const CommonError& error);
    // The TLS port beside the plain one; a failure leaves the node serving
    // plain only, as a node without certificate does.
    void startTls(qint64 plainPort);

    const NetworkInterfaces& m_interfaces;
    HttpServerLimits m_limits;
    bool m_resourcesReady = false;
    std::unique_ptr<HttpServerEngine> m_server;
    std::unique_ptr<HttpTlsCredentials> m_tlsCredentials;
    std::unique_ptr<HttpServerEngine> m_tlsServer;
    EServerState m_state = EServerState::ESS_NONE;
    Callback m_startedCallback;
    Callback m_stoppedCallback;
    ErrorCallback m_errorCallback;
    // Keyed by range base, kept in insertion order.
    std::vector<std::pair<qint64, PortTryRangeItem>> m_portRanges;
    QList<ServerAddressItem> m_addressList;
    std::optional<ServerAddressItem> m_preferredAddress;
    std::optional<ServerAddressItem> m_currentAddress;
};
