/*
 * Remembers peers by UUID with their last known address and reconnects to them later. Peer list
 * changes are merged into an in-memory list, which is written to the settings store as JSON when
 * something changed. A reconnect run loads that list if needed, lets newer registry records
 * replace addresses, then tries the peers that are not reachable, one after another. Separately, a
 * server start publishes this node's own address and port to the registry. The work runs as
 * coroutines on the object, so after a co_await a QPointer tells whether it still exists before
 * members are touched.
 */
#include "peers/autoconnectmgr.h"

#include "core/errorreporter.h"
#include "core/jsonutils.h"
#include "core/logutils.h"
#include "core/sharepreferenceutils.h"
#include "peers/noderegistry.h"
#include "peers/transfernodemgr.h"
#include "platform/clock.h"
#include "server/nodepwdmgr.h"
#include "server/selftransfernode.h"

#include <QPointer>

namespace {
// Both toJson() and fromJson() use these keys for the stored list. Renaming one makes every list
// already saved unreadable, and the loader then drops it whole.
const char* const kNodeUuidKey = "nodeUuid";
const char* const kNodeAddressKey = "nodeAddress";
const char* const kLastUpdateTimeMsKey = "lastUpdateTimeMs";
}

nlohmann::ordered_json ACNodeInfoItem::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json[kNodeUuidKey] = nodeUuid.toStdString();
    json[kNodeAddressKey] = nodeAddress.toStdString();
    json[kLastUpdateTimeMsKey] = lastUpdateTimeMs;
    return json;
}

// All three fields are required, and the time must be a JSON integer: 1700 passes, while 1700.0 or
// "1700" gives nullopt. Extra keys are ignored.
std::optional<ACNodeInfoItem> ACNodeInfoItem::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto uuid = json.find(kNodeUuidKey);
    const auto address = json.find(kNodeAddressKey);
    const auto time = json.find(kLastUpdateTimeMsKey);
    if (uuid == json.end() || !uuid->is_string() || address == json.end() || !address->is_string()
        || time == json.end() || !time->is_number_integer())
        return std::nullopt;
    return ACNodeInfoItem { QString::fromStdString(uuid->get<std::string>()),
        QString::fromStdString(address->get<std::string>()), time->get<qint64>() };
}

std::optional<GetNodeInfoListResItem> GetNodeInfoListResItem::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object())
        return std::nullopt;
    // These keys belong to the registry's answer, not to the stored list, so they are kept apart
    // from the constants above.
    const auto uuid = json.find("nodeUuid");
    const auto ip = json.find("ipAddress");
    const auto port = json.find("port");
    const auto time = json.find("updateTimeMs");
    if (uuid == json.end() || !uuid->is_string() || ip == json.end() || !ip->is_string() || port == json.end()
        || !port->is_number_integer() || time == json.end() || !time->is_number_integer())
        return std::nullopt;
    return GetNodeInfoListResItem { QString::fromStdString(uuid->get<std::string>()),
        QString::fromStdString(ip->get<std::string>()), port->get<qint64>(), time->get<qint64>() };
}

AutoConnectMgr::AutoConnectMgr(SharePreferenceUtils& prefs, TransferNodeMgr& nodeMgr,
    SelfTransferNode& selfNode, NodeRegistry& registry, NodePwdMgr& pwdMgr, const Clock& clock,
    QString installationId, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_nodeMgr(nodeMgr)
    , m_selfNode(selfNode)
    , m_registry(registry)
    , m_pwdMgr(pwdMgr)
    , m_clock(clock)
    , m_installationId(std::move(installationId))
{
}

// To be called once: a second call would connect both signals again and run each handler twice per
// signal.
void AutoConnectMgr::init()
{
    connect(&m_selfNode, &CommonHttpServerEx::serverStarted, this, &AutoConnectMgr::onServerStarted);
    connect(&m_nodeMgr, &TransferNodeMgr::nodeListChanged, this, &AutoConnectMgr::onNodeListUpdate);
}

void AutoConnectMgr::onServerStarted()
{
    startDetached(reqUpdateNodeInfo()); // the server's start does not wait for the registry
}

void AutoConnectMgr::onNodeListUpdate()
{
    startDetached(saveNodeInfoList()); // a notification never waits for the settings store
}

QCoro::Task<> AutoConnectMgr::reqUpdateNodeInfo()
{
    if (m_selfNode.state() != EServerState::ESS_Started)
        co_return;
    QPointer<AutoConnectMgr> self(this);
    // The object may be destroyed during this wait, so self is tested first below; only then may
    // m_registry be read.
    const HttpResult<QString> result
        = co_await m_registry.updateNodeInfo(m_selfNode.getIPStr(), m_selfNode.getPort());
    // Without a configured registry the call was skipped, which is no failure.
    if (self && !result.isSuccessful() && m_registry.isConfigured())
        LogUtils::e(QString::fromUtf8(kUpdateFailedLog));
}

void AutoConnectMgr::initNodeInfoListFromLocal()
{
    if (m_localListLoaded)
        return;
    const QString text = m_prefs.getString(SettingsKeys::kAutoConnectNodeList);
    if (!text.isEmpty()) {
        const auto json = JsonUtils::parse(text.toStdString());
        // Elements are gathered here and moved into the member only when all of them parsed. One
        // bad element among ten discards the other nine too, so a half-read list is never used.
        QList<ACNodeInfoItem> items;
        bool readable = json.is_array();
        if (readable) {
            for (const auto& element : json) {
                std::optional<ACNodeInfoItem> item = ACNodeInfoItem::fromJson(element);
                if (!item) {
                    readable = false;
                    break;
                }
                items.append(std::move(*item));
            }
        }
        if (readable)
            m_nodeInfoList = std::move(items);
        else
            LogUtils::e(QStringLiteral("remembered node list unreadable: ") + text.left(200));
    }
    // Set after a failed read as well, so the error is logged once and later calls work on the
    // list in memory.
    m_localListLoaded = true;
}

QCoro::Task<> AutoConnectMgr::saveNodeInfoList()
{
    if (m_savingNodeInfo)
        co_return;
    // Every path from here must reach the reset at the end; an early return in between would leave
    // the flag set and turn all later saves into no-ops.
    m_savingNodeInfo = true;
    const auto peers = m_nodeMgr.getNodeList();
    // Must come before the merge: otherwise the write below would replace the stored list with
    // just the peers listed now. Entries for peers no longer listed are kept.
    initNodeInfoListFromLocal();
    bool changed = false;
    for (const auto& wrap : peers) {
        const TransferNode& peer = *wrap->transferNode;
        const auto item = std::find_if(m_nodeInfoList.begin(), m_nodeInfoList.end(),
            [&](const ACNodeInfoItem& known) { return known.nodeUuid == peer.nodeUuid; });
        if (item == m_nodeInfoList.end()) {
            m_nodeInfoList.append({ peer.nodeUuid, peer.nodeAddress, m_clock.nowMs() });
            changed = true;
        } else if (item->nodeAddress != peer.nodeAddress) {
            // The time moves only together with the address, so it tells when this address was
            // first noted, not when the peer was last seen. The reconnect run compares registry
            // records against it.
            item->nodeAddress = peer.nodeAddress;
            item->lastUpdateTimeMs = m_clock.nowMs();
            changed = true;
        }
    }
    if (changed) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const ACNodeInfoItem& item : m_nodeInfoList)
            list.push_back(item.toJson());
        // A failed write leaves the stored list as it was; the next change
        // writes the whole list again.
        m_prefs.setString(SettingsKeys::kAutoConnectNodeList, QString::fromStdString(list.dump()));
    }
    m_savingNodeInfo = false;
}

// Every path returns an empty string, so the result tells a caller nothing about success; progress
// shows only through autoConnectingChanged.
QCoro::Task<QString> AutoConnectMgr::startTryAutoConnect()
{
    if (m_autoConnecting)
        co_return QString();
    // Set before the first co_await, so a second call arriving during the run returns at the check
    // above.
    setAutoConnecting(true);
    QPointer<AutoConnectMgr> self(this);
    initNodeInfoListFromLocal();

    QStringList uuids;
    for (const ACNodeInfoItem& item : m_nodeInfoList)
        uuids.append(item.nodeUuid);
    const HttpResult<QList<GetNodeInfoListResItem>> found = co_await m_registry.getNodeInfoList(uuids);
    if (!self)
        co_return QString();
    // If the lookup fails, the run goes on with the remembered addresses.
    if (found.isSuccessful() && found.data) {
        for (ACNodeInfoItem& item : m_nodeInfoList) {
            const auto record = std::find_if(found.data->begin(), found.data->end(),
                [&](const GetNodeInfoListResItem& r) { return r.nodeUuid == item.nodeUuid; });
            if (record == found.data->end())
                continue;
            // Built in full so it can be compared as text with the remembered address. With a
            // remembered time of 5000, a record from 4000 is ignored, while one from 5000 or 6000
            // replaces the address.
            const QString address = QStringLiteral("http://%1:%2").arg(record->ipAddress).arg(record->port);
            // An older record than what this node saw itself is stale.
            if (address != item.nodeAddress && record->updateTimeMs >= item.lastUpdateTimeMs)
                item.nodeAddress = address;
        }
    }

    // A copy, because a peer list change during connectNode() can run saveNodeInfoList(), which
    // appends to the member and would invalidate a loop over it.
    const QList<ACNodeInfoItem> items = m_nodeInfoList;
    for (const ACNodeInfoItem& item : items) {
        // A forgotten device comes back only when the user connects it.
        if (item.nodeUuid == m_installationId || m_nodeMgr.isForgotten(item.nodeUuid))
            continue;
        // Fetched anew for each item, since the list may have changed while the previous
        // connection was awaited.
        const auto peers = m_nodeMgr.getNodeList();
        // A listed peer that went offline may be the one that moved.
        const bool reachable = std::any_of(peers.begin(), peers.end(), [&](const auto& wrap) {
            return wrap->transferNode->nodeUuid == item.nodeUuid && !wrap->isOffline();
        });
        if (reachable)
            continue;
        // The outcome is not examined: after a peer that cannot be reached, the loop moves on to
        // the next.
        co_await m_nodeMgr.connectNode(item.nodeAddress, m_pwdMgr.getNodePwd(item.nodeUuid));
        if (!self)
            co_return QString();
    }
    setAutoConnecting(false);
    co_return QString();
}

void AutoConnectMgr::startAutoConnect()
{
    if (m_autoConnecting)
        return;
    startDetached(startTryAutoConnect()); // the control shows the run through autoConnectingChanged
}

void AutoConnectMgr::setAutoConnecting(bool running)
{
    // Stored before the signal, so a slot that reads the state sees the new value.
    m_autoConnecting = running;
    Q_EMIT autoConnectingChanged(running);
}

bool AutoConnectMgr::hasService() const
{
    return m_registry.isConfigured();
}
