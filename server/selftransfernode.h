#pragma once

#include "server/commonhttpserverex.h"
#include "http/server/httpendpoint.h"
#include "server/routernodegroup.h"
#include "server/transfernode.h"

#include <functional>
#include <memory>
#include <optional>

class NetWorkConnectivityMgr;
class SharePreferenceUtils;

// This device's node: the process's HTTP server with its route table, the
// record that describes it to peers, its name and preferred interface.
class SelfTransferNode : public CommonHttpServerEx
{
public:
    // The routes that live beside the managers whose work they do; the
    // start-up code hands them in. Mounted after "/check" in this order;
    // an absent one is not mounted.
    struct Routes
    {
        std::optional<HttpEndpoint> connect;
        std::optional<HttpEndpoint> syncTransferNodeContext;
        std::optional<HttpEndpoint> getSaveDirList;
        std::optional<RouterNodeGroup> fileManager;
        std::optional<HttpEndpoint> getShareContent;
        std::optional<HttpEndpoint> cconnect;
    };

    SelfTransferNode(const NetworkInterfaces& interfaces, NetWorkConnectivityMgr& connectivity,
        SharePreferenceUtils& prefs, QString installationId, QString deviceName, HttpServerLimits limits = {},
        QObject* parent = nullptr);

    void setRoutes(Routes routes) { m_routes = std::move(routes); }
    // Runs before the started listeners on every start (the node manager
    // puts the own node at the head of its list there).
    void setBeforeStartedListeners(std::function<void()> hook) { m_beforeStartedListeners = std::move(hook); }

    // Refuses to start without a network; otherwise starts without waiting
    // for the bind, whose outcome reaches the listeners.
    void startServer() override;
    void restartServer();
    void onServerStarted() override;

    // Refreshed on every call; shared with the own entry of the node list.
    std::shared_ptr<TransferNode> getSelfNode();
    bool setNodeName(const QString& name);
    QString deviceName() const { return m_deviceName; }
    // getUrl() without "http://", such as "192.168.1.5:51016".
    QString getServerAddress() const;
    void selectPrefServerInterface(const ServerAddressItem& item);
    void savePrefAddressItem(const ServerAddressItem& item);
    ServerAddressItem getSavedPrefAddressItem();

protected:
    void onPathRouter(HttpRouter& router) override;

private:
    NetWorkConnectivityMgr& m_connectivity;
    SharePreferenceUtils& m_prefs;
    QString m_installationId;
    QString m_deviceName;
    std::shared_ptr<TransferNode> m_selfNode = std::make_shared<TransferNode>();
    Routes m_routes;
    std::function<void()> m_beforeStartedListeners;
};
