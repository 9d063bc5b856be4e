#include "peers/httphelper.h"

#include "http/client/clienthelper.h"
#include "peers/httpcalls.h"
#include "peers/httpclients.h"
#include "peers/nodewire.h"
#include "platform/clock.h"
#include "server/nodepwdmgr.h"

namespace HttpHelper {
namespace {
    QString url(const QString& address, const char* route)
    {
        return address + QLatin1String(route);
    }
}

QCoro::Task<ComExeResult<QuaymoverNodeContext>> connect(
    NodeCallContext ctx, QString address, TransferNode ownNode, QString password)
{
    nlohmann::ordered_json body = ownNode.toJson();
    body[NodeWire::kApiAuth] = ctx.pwdMgr.genConnectAuth(password);
    DataReader<QuaymoverNodeContext> readData = [ctx](const nlohmann::ordered_json& data) {
        std::optional<QuaymoverNodeContext> context;
        if (!data.is_object())
            return context;
        if (const auto list = data.find(NodeWire::kNodeList); list != data.end())
            context = QuaymoverNodeContext::fromJson(*list, ctx.clock.nowMs());
        const auto pList = data.find(NodeWire::kPList);
        if (context && pList != data.end() && pList->is_string())
            ctx.pwdMgr.updateSyncNodePwd(QString::fromStdString(pList->get<std::string>()));
        return context;
    };
    const HttpOutcome outcome = co_await ctx.clients.client2000().send(
        bounded(HttpClientRequest::postJson(url(address, NodeWire::kConnectPath), body), NodeCall::connect));
    // Told apart from a node that answered badly: the user is shown the
    // address that nothing answered at.
    if (outcome.error
        && (outcome.error->kind == HttpErrorKind::ConnectTimeout
            || outcome.error->kind == HttpErrorKind::ConnectFailed)) {
        co_return ComExeResult<QuaymoverNodeContext>::error(CommonError::make(
            CommonErrors::kUnreachable, ClientHelper::transportErrorMessage(outcome.error->kind)));
    }
    co_return toComExeResult(EnvelopeAnswer::read(outcome), HttpCallPolicy::of(NodeCall::connect), readData);
}

QCoro::Task<ComExeResult<QuaymoverNodeContext>> syncTransferNodeContext(NodeCallContext ctx,
    TransferNode node, TransferNode ownNode, QByteArray contextText, std::shared_ptr<KnownNodeLists> answered,
    std::optional<qint64> shareTimeMs)
{
    // The list goes in as the text it already is, first, as if it had been
    // the body's first member.
    nlohmann::ordered_json rest;
    rest[NodeWire::kNodeUuid] = ownNode.nodeUuid.toStdString();
    rest[NodeWire::kPList] = ctx.pwdMgr.getEncryptPwdList(node.nodeUuid).toStdString();
    rest[NodeWire::kApiAuth] = ctx.pwdMgr.genReqApiAuth(node.nodeUuid);
    if (shareTimeMs)
        rest[NodeWire::kShareTimeMs] = *shareTimeMs;
    const QByteArray body = QByteArrayLiteral("{\"") + NodeWire::kContext + QByteArrayLiteral("\":")
        + contextText + ',' + QByteArray::fromStdString(rest.dump()).mid(1);
    const HttpOutcome outcome = co_await ctx.clients.client1000().send(bounded(
        HttpClientRequest::postJsonText(url(node.nodeAddress, NodeWire::kSyncTransferNodeContextPath), body),
        NodeCall::syncTransferNodeContext));
    const bool readable = !outcome.error && outcome.status == 200;
    if (answered && readable) {
        if (auto known = answered->find(node.nodeUuid, outcome.body, ctx.clock.nowMs()))
            co_return ComExeResult<QuaymoverNodeContext>::ok(std::move(*known));
    }
    DataReader<QuaymoverNodeContext> readData = [ctx](const nlohmann::ordered_json& data) {
        return QuaymoverNodeContext::fromJson(data, ctx.clock.nowMs());
    };
    auto result = toComExeResult(
        EnvelopeAnswer::read(outcome), HttpCallPolicy::of(NodeCall::syncTransferNodeContext), readData);
    if (answered && readable && result.isSuccess() && result.data())
        answered->remember(node.nodeUuid, outcome.body, *result.data());
    co_return result;
}

QCoro::Task<ComExeResult<QList<SaveDirItemBean>>> getSaveDirList(NodeCallContext ctx, QString address)
{
    co_return co_await comExeCall(ctx.clients.client2000(),
        HttpClientRequest::get(url(address, NodeWire::kGetSaveDirListPath)), NodeCall::getSaveDirList,
        listReader<SaveDirItemBean>(&SaveDirItemBean::fromJson));
}

QCoro::Task<ComExeResult<QString>> selfCheck(NodeCallContext ctx, QString address)
{
    co_return co_await probeCall(ctx.clients.client1000(),
        HttpClientRequest::get(url(address, NodeWire::kCheckPath)), NodeCall::selfCheck);
}
}
