#include "peers/httpnodeclient.h"

#include "peers/httphelper.h"

HttpNodeClient::HttpNodeClient(NodeCallContext ctx, ShareTime shareTime)
    : m_ctx(ctx)
    , m_shareTime(std::move(shareTime))
{
}

QCoro::Task<ComExeResult<QuaymoverNodeContext>> HttpNodeClient::connect(
    QString address, TransferNode ownNode, QString password)
{
    return HttpHelper::connect(m_ctx, std::move(address), std::move(ownNode), std::move(password));
}

QCoro::Task<ComExeResult<QuaymoverNodeContext>> HttpNodeClient::syncTransferNodeContext(
    TransferNode node, TransferNode ownNode, QByteArray contextText)
{
    return HttpHelper::syncTransferNodeContext(
        m_ctx, std::move(node), std::move(ownNode), std::move(contextText), m_syncAnswers, m_shareTime());
}
