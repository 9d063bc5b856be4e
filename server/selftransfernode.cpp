/*
 * Starts the device's HTTP server on the preferred interface, mounts its routes and maintains the
 * record that describes the device. A start first restores the saved interface and checks for a
 * network, and only then reaches the base class. The record is one shared object changed in place,
 * so whoever holds it sees a new address or name without fetching it again.
 */
#include "server/selftransfernode.h"

#include "core/appcommonutils.h"
#include "core/logutils.h"
#include "core/networkconnectivitymgr.h"
#include "core/sharepreferenceutils.h"
#include "server/noderoutepaths.h"
#include "server/responsewrap.h"
#include "server/routernode.h"

#include <QSysInfo>

SelfTransferNode::SelfTransferNode(const NetworkInterfaces& interfaces, NetWorkConnectivityMgr& connectivity,
    SharePreferenceUtils& prefs, QString installationId, QString deviceName, HttpServerLimits limits,
    QObject* parent)
    : CommonHttpServerEx(interfaces, limits, parent)
    , m_connectivity(connectivity)
    , m_prefs(prefs)
    , m_installationId(std::move(installationId))
    , m_deviceName(std::move(deviceName))
{
}

void SelfTransferNode::startServer()
{
    // A preference already set in this run wins over the saved one. The saved item carries an
    // interface name but no address.
    if (!preferredAddress())
        setPreferredAddress(getSavedPrefAddressItem());
    if (m_connectivity.check() == ConnectivityState::none) {
        LogUtils::d(QStringLiteral("当前无网络"));
        // Lets the listeners re-read a state that is not "started".
        if (startedCallback())
            startedCallback()();
        // The base start is skipped, so a later call to startServer is needed once a network is
        // there.
        return;
    }
    CommonHttpServerEx::startServer();
}

void SelfTransferNode::restartServer()
{
    // If the network is gone by now, startServer returns early and the server stays stopped.
    stopServer();
    startServer();
}

void SelfTransferNode::onServerStarted()
{
    if (m_beforeStartedListeners)
        m_beforeStartedListeners();
    CommonHttpServerEx::onServerStarted();
}

std::shared_ptr<TransferNode> SelfTransferNode::getSelfNode()
{
    m_selfNode->nodeUuid = m_installationId;
    m_selfNode->nodeAddress = getUrl();
    m_selfNode->canRecv = true;
    m_selfNode->canSend = true;
    m_selfNode->nodePlat = AppCommonUtils::osName();
    m_selfNode->nodeInfo = AppCommonUtils::getSystemInfo();
    // Unnamed devices would all look alike to their peers; the computer's
    // own name tells them apart until the user picks one.
    m_selfNode->nodeName = m_deviceName.isEmpty() ? QSysInfo::machineHostName() : m_deviceName;
    return m_selfNode;
}

bool SelfTransferNode::setNodeName(const QString& name)
{
    m_prefs.setString(SettingsKeys::kDeviceName, name);
    m_deviceName = name;
    // Peers get the host name for an empty name, while the setting and m_deviceName stay empty, so
    // getSelfNode makes the same choice again.
    m_selfNode->nodeName = name.isEmpty() ? QSysInfo::machineHostName() : name;
    return true;
}

QString SelfTransferNode::getServerAddress() const
{
    return getUrl().remove(QStringLiteral("http://"));
}

void SelfTransferNode::selectPrefServerInterface(const ServerAddressItem& item)
{
    // Picking the current address again leaves both the preference and the setting untouched.
    if (isAddressSameAsCur(item))
        return;
    setPreferredAddress(item);
    savePrefAddressItem(item);
}

void SelfTransferNode::savePrefAddressItem(const ServerAddressItem& item)
{
    m_prefs.setString(SettingsKeys::kPrefServerAddress, item.interfaceName());
}

ServerAddressItem SelfTransferNode::getSavedPrefAddressItem()
{
    return ServerAddressItem(m_prefs.getString(SettingsKeys::kPrefServerAddress), std::nullopt);
}

void SelfTransferNode::onPathRouter(HttpRouter& router)
{
    // Answers the envelope in its initial state: code 200, an empty message and "" as data. The
    // handler looks at nothing in the request, so it needs no token.
    RouterNode::get(NodeWire::kCheckPath, [](HttpRequest) -> QCoro::Task<HttpResponse> {
        co_return ResponseWrap().getRes();
    }).mount(router);
    // Reads m_routes as it is now; routes set later are not mounted by this call.
    for (const RouteMount& routes : m_routes)
        routes.mount(router);
}
