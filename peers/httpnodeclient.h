#pragma once

#include "peers/nodecallcontext.h"
#include "peers/nodeclient.h"

#include <functional>

class PeerTlsPins;

// The node manager's peer calls over HTTP.
class HttpNodeClient : public NodeClient
{
public:
    // When the own shared text last changed; goes out with every push.
    using ShareTime = std::function<qint64()>;

    // tlsPins, when given, learns a newly connected peer's certificate
    // before connect() returns, so that what follows goes over TLS.
    HttpNodeClient(NodeCallContext ctx, ShareTime shareTime, PeerTlsPins* tlsPins = nullptr);

    QCoro::Task<ComExeResult<QuaymoverNodeContext>> connect(
        QString address, TransferNode ownNode, QString password) override;
    QCoro::Task<ComExeResult<QuaymoverNodeContext>> syncTransferNodeContext(
        TransferNode node, TransferNode ownNode, QByteArray contextText) override;

private:
    NodeCallContext m_ctx;
    ShareTime m_shareTime;
    PeerTlsPins* m_tlsPins;
    std::shared_ptr<KnownNodeLists> m_syncAnswers = std::make_shared<KnownNodeLists>();
};
