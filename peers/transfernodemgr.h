#pragma once

#include "core/comexeresult.h"
#include "server/quaymovernodecontext.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class Clock;
class NodeClient;

// The list of known nodes: grows when a user connects, a peer connects in
// or a peer pushes its list; pushed to every peer every 5 seconds. Nodes
// are removed only to make room for a node that connects to a full list.
// Views watch nodeListChanged.
class TransferNodeMgr : public QObject
{
    Q_OBJECT

public:
    // The own node's record, refreshed (address, name) on every call.
    using SelfNode = std::function<std::shared_ptr<TransferNode>()>;

    TransferNodeMgr(NodeClient& client, const Clock& clock, SelfNode selfNode, QObject* parent = nullptr);

    void initContext();
    bool contextInited() const { return m_contextInited; }
    QList<std::shared_ptr<TransferNodeWrap>> getNodeList() const;
    const QuaymoverNodeContext& nodeContext() const { return m_nodeContext; }
    nlohmann::ordered_json getNodeListContextJson() const { return m_nodeContext.toJson(); }
    // The same as JSON text.
    QByteArray getNodeListContextText() const { return m_nodeListText.of(m_nodeContext); }
    // Emits nodeListChanged.
    void onNodeListContextUpdate();

    QCoro::Task<ComExeResult<QString>> connectNode(QString address, QString password);
    void onNodeConnect(const TransferNode& node);
    bool mergeContext(const QString& senderUuid, const QuaymoverNodeContext& received);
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
    // One line when a peer's sync starts failing and one when it recovers,
    // not one per round.
    static void logSyncStateChange(
        const TransferNodeWrap& wrap, const ComExeResult<QuaymoverNodeContext>& result);

    NodeClient& m_client;
    const Clock& m_clock;
    SelfNode m_selfNode;
    QuaymoverNodeContext m_nodeContext;
    mutable NodeListText m_nodeListText;
    bool m_contextInited = false;
    QTimer m_timer;
};
