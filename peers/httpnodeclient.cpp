#include "peers/httpnodeclient.h"

#include "peers/httphelper.h"
#include "peers/peertlspins.h"

HttpNodeClient::HttpNodeClient(NodeCallContext ctx, ShareTime shareTime, PeerTlsPins* tlsPins)
    : m_ctx(ctx)
    , m_shareTime(std::move(shareTime))
    , m_tlsPins(tlsPins)
{
}

QCoro::Task<ComExeResult<QuaymoverNodeContext>> HttpNodeClient::connect(
    QString address, TransferNode ownNode, QString password)
{
    auto result = co_await HttpHelper::connect(m_ctx, address, std::move(ownNode), std::move(password));
    if (!m_tlsPins)
        co_return result;
    // A peer lists itself first. Its password is known by now, so its
    // certificate is checked against its proof.
    if (result.isSuccess() && result.data() && !result.data()->nodeList.isEmpty()) {
        co_await m_tlsPins->learn(*result.data()->nodeList.first()->transferNode);
    } else if (const QString pinned = m_tlsPins->nodeAt(address); !result.isSuccess() && !pinned.isEmpty()) {
        // A pinned peer that could not be reached over TLS may have
        // changed its certificate: the user is told so.
        TransferNode peer;
        peer.nodeUuid = pinned;
        peer.nodeAddress = address;
        co_await m_tlsPins->learn(peer);
    }
    co_return result;
}

QCoro::Task<ComExeResult<QuaymoverNodeContext>> HttpNodeClient::syncTransferNodeContext(
    TransferNode node, TransferNode ownNode, QByteArray contextText)
{
    return HttpHelper::syncTransferNodeContext(
        m_ctx, std::move(node), std::move(ownNode), std::move(contextText), m_syncAnswers, m_shareTime());
}
