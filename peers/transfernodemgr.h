#pragma once

#include "core/comexeresult.h"
#include "server/quaymovernodecontext.h"

#include <QList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class Clock;
class NodeClient;

// The list of known nodes: grows when a user connects, a peer connects in
// or a peer pushes its list; pushed to every peer every 5 seconds. Nodes
// are never removed while the program runs.
class TransferNodeMgr
{
public:
    // The own node's record, refreshed (address, name) on every call.
    using SelfNode = std::function<std::shared_ptr<TransferNode>()>;
    using Listener = std::function<void()>;

    TransferNodeMgr(NodeClient& client, const Clock& clock, SelfNode selfNode);

    void initContext();
    bool contextInited() const { return m_contextInited; }
    QList<std::shared_ptr<TransferNodeWrap>> getNodeList() const;
    const QuaymoverNodeContext& nodeContext() const { return m_nodeContext; }
    nlohmann::ordered_json getNodeListContextJson() const { return m_nodeContext.toJson(); }
    void addNodeListListener(Listener listener) { m_nodeListListeners.append(std::move(listener)); }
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

private:
    static ComExeResult<QString> failure(const QString& message);

    NodeClient& m_client;
    const Clock& m_clock;
    SelfNode m_selfNode;
    QuaymoverNodeContext m_nodeContext;
    bool m_contextInited = false;
    QList<Listener> m_nodeListListeners;
    QTimer m_timer;
};
