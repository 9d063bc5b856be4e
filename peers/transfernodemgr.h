#pragma once

#include "core/comexeresult.h"
#include "peers/peerprefs.h"
#include "server/quaymovernodecontext.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class Clock;
class NodeClient;
class SharePreferenceUtils;

// The list of known nodes: grows when a user connects, a peer connects in
// or a peer pushes its list; pushed to every peer every 5 seconds. Nodes
// are removed to make room for a node that connects to a full list, and
// when the user forgets them. Views watch nodeListChanged.
class TransferNodeMgr : public QObject
{
    Q_OBJECT

public:
    // The own node's record, refreshed (address, name) on every call.
    using SelfNode = std::function<std::shared_ptr<TransferNode>()>;

    // prefs: where the labels and the forgotten nodes are kept.
    TransferNodeMgr(NodeClient& client, const Clock& clock, SharePreferenceUtils& prefs, SelfNode selfNode,
        QObject* parent = nullptr);

    void initContext();
    bool contextInited() const { return m_contextInited; }
    QList<std::shared_ptr<TransferNodeWrap>> getNodeList() const;
    // The listed peer of that id, if any.
    std::shared_ptr<TransferNodeWrap> findPeer(const QString& nodeUuid) const;
    const QuaymoverNodeContext& nodeContext() const { return m_nodeContext; }
    nlohmann::ordered_json getNodeListContextJson() const { return m_nodeContext.toJson(); }
    // The same as JSON text.
    QByteArray getNodeListContextText() const { return m_nodeListText.of(m_nodeContext); }
    // Emits nodeListChanged.
    void onNodeListContextUpdate();

    QCoro::Task<ComExeResult<QString>> connectNode(QString address, QString password);
    void onNodeConnect(const TransferNode& node);
    // senderUuid: the peer whose list this is; nodes new to the list are
    // marked as found through it. A forgotten node is not taken, and a
    // forgotten sender's list not at all, until it connects directly.
    bool mergeContext(const QString& senderUuid, const QuaymoverNodeContext& received);

    // The name this device shows for a node, kept across restarts; "" or
    // the node's own name removes it.
    void setNodeLabel(const QString& nodeUuid, const QString& label);
    // Drops the node from the list and stops syncing with it until it
    // connects directly again, as the user does or as it does to us.
    void forgetNode(const QString& nodeUuid);
    bool isForgotten(const QString& nodeUuid) const { return m_peerPrefs.isForgotten(nodeUuid); }
    QCoro::Task<> sendSyncReq(bool isForce = false);
    QCoro::Task<ComExeResult<QuaymoverNodeContext>> syncNodeListContext(std::shared_ptr<TransferNodeWrap> wrap,
                                                                        bool force);
    void onTimer();

    static constexpr int kSyncPeriodMs = 5000;
    static constexpr qint64 kMinSyncIntervalMs = 5000;

Q_SIGNALS:
    // A node was added, changed or went on- or offline, or a round ended.
    void nodeListChanged();

private:
    static ComExeResult<QString> failure(const QString& message);
    // Frees a place in a full list by removing an offline peer; false when
    // every peer is online.
    bool makeRoom();
    // A node new to the list: its label, and the peer it came through.
    void adopt(TransferNodeWrap& wrap, const QString& foundVia) const;
    // One line when a peer's sync starts failing and one when it recovers,
    // not one per round.
    static void logSyncStateChange(
        const TransferNodeWrap& wrap, const ComExeResult<QuaymoverNodeContext>& result);

    NodeClient& m_client;
    const Clock& m_clock;
    SelfNode m_selfNode;
    PeerPrefs m_peerPrefs;
    QuaymoverNodeContext m_nodeContext;
    mutable NodeListText m_nodeListText;
    bool m_contextInited = false;
    QTimer m_timer;
};
