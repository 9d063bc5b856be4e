#pragma once

#include "server/commonhttpserverex.h"
#include "server/routemount.h"
#include "server/transfernode.h"

#include <functional>
#include <memory>
#include <vector>

class NetWorkConnectivityMgr;
class SharePreferenceUtils;

// This device's node: the process's HTTP server with its route table, the
// record that describes it to peers, its name and preferred interface.
class SelfTransferNode : public CommonHttpServerEx
{
public:
    SelfTransferNode(const NetworkInterfaces& interfaces, NetWorkConnectivityMgr& connectivity,
        SharePreferenceUtils& prefs, QString installationId, QString deviceName, HttpServerLimits limits = {},
        QObject* parent = nullptr);

    // The routes that live beside the managers whose work they do, handed
    // in by the start-up code; mounted after "/check" in the order given.
    // Peers rely on that order, so the list is the wire's order.
    void setRoutes(std::vector<RouteMount> routes) { m_routes = std::move(routes); }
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
    std::vector<RouteMount> m_routes;
    std::function<void()> m_beforeStartedListeners;
};
