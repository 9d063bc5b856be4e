#pragma once

#include "peers/nodecallcontext.h"
#include "peers/nodeclient.h"

// The node manager's peer calls over HTTP.
class HttpNodeClient : public NodeClient
{
public:
    explicit HttpNodeClient(NodeCallContext ctx);

    QCoro::Task<ComExeResult<QuaymoverNodeContext>> connect(
        QString address, TransferNode ownNode, QString password) override;
    QCoro::Task<ComExeResult<QuaymoverNodeContext>> syncTransferNodeContext(
        TransferNode node, TransferNode ownNode, QByteArray contextText) override;

private:
    NodeCallContext m_ctx;
    std::shared_ptr<KnownNodeLists> m_syncAnswers = std::make_shared<KnownNodeLists>();
};
