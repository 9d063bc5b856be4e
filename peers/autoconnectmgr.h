#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class Clock;
class NodePwdMgr;
class NodeRegistry;
class SelfTransferNode;
class SharePreferenceUtils;
class TransferNodeMgr;

// One remembered peer and the address it was last seen at.
struct ACNodeInfoItem
{
    QString nodeUuid;
    QString nodeAddress;
    qint64 lastUpdateTimeMs = 0;

    nlohmann::ordered_json toJson() const;
    static std::optional<ACNodeInfoItem> fromJson(const nlohmann::ordered_json& json);
};

// Remembers every peer this node has been connected to, reports the own
// address to the registry whenever the server starts, and on request looks
// the remembered peers up there and connects to those not in the list and
// not forgotten.
class AutoConnectMgr : public QObject
{
    Q_OBJECT

public:
    AutoConnectMgr(SharePreferenceUtils& prefs, TransferNodeMgr& nodeMgr, SelfTransferNode& selfNode,
        NodeRegistry& registry, NodePwdMgr& pwdMgr, const Clock& clock, QString installationId,
        QObject* parent = nullptr);

    // Listens to the server's start and the node list's changes.
    void init();
    void onServerStarted();
    void onNodeListUpdate();

    QCoro::Task<> reqUpdateNodeInfo();
    void initNodeInfoListFromLocal();
    QCoro::Task<> saveNodeInfoList();
    // One run; always answers "".
    QCoro::Task<QString> startTryAutoConnect();
    // Starts a run unless one is running; autoConnectingChanged tells when
    // it starts and ends.
    void startAutoConnect();

    bool autoConnecting() const { return m_autoConnecting; }
    // Without a registry service a run finds nothing.
    bool hasService() const;
    // True once per process: the first control shown starts a run itself.
    bool takeFirstShowing() { return !std::exchange(m_autoStarted, true); }
    const QList<ACNodeInfoItem>& nodeInfoList() const { return m_nodeInfoList; }

    static constexpr const char* kUpdateFailedLog = "请求更新失败";

Q_SIGNALS:
    void autoConnectingChanged(bool running);

private:
    void setAutoConnecting(bool running);

    SharePreferenceUtils& m_prefs;
    TransferNodeMgr& m_nodeMgr;
    SelfTransferNode& m_selfNode;
    NodeRegistry& m_registry;
    NodePwdMgr& m_pwdMgr;
    const Clock& m_clock;
    QString m_installationId;
    QList<ACNodeInfoItem> m_nodeInfoList;
    bool m_localListLoaded = false;
    bool m_autoConnecting = false;
    bool m_savingNodeInfo = false;
    bool m_autoStarted = false;
};
