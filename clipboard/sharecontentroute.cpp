/*
 * Holds both ends of the shared-text exchange: answering a peer that asks for ours, and asking a
 * peer for its own. The request carries a token made for the target node, and the answering side
 * checks it before the text is loaded or sent.
 */
#include "clipboard/sharecontentroute.h"

#include "clipboard/shareclipboardmgr.h"
#include "core/logutils.h"
#include "peers/httpcalls.h"
#include "peers/httpclients.h"
#include "peers/nodewire.h"
#include "server/jsonbody.h"
#include "server/nodepwdmgr.h"
#include "server/responsewrap.h"

QCoro::Task<HttpResponse> answerGetShareContent(
    ShareClipBoardMgr& mgr, NodePwdMgr& pwdMgr, HttpRequest request)
{
    ResponseWrap wrap;
    const auto body = JsonBody::read(request);
    if (!body) {
        wrap.setError(CommonErrors::invalidParams());
        co_return wrap.getRes();
    }
    // A missing token becomes a JSON null and is still verified, so the password manager alone
    // decides the outcome.
    const auto check = co_await pwdMgr.verifyReqApiAuth(
        request.clientAddress, body->value(NodeWire::kApiAuth).value_or(nlohmann::ordered_json()));
    if (!check.isSuccess()) {
        wrap.setError(check.errorValue());
        co_return wrap.getRes();
    }
    // Without this a request arriving before the first load would be answered with the empty
    // initial record.
    mgr.init();
    wrap.setData(mgr.shareContent().toJson());
    co_return wrap.getRes();
}

namespace HttpHelper {
QCoro::Task<HttpResult<ShareContentBean>> getShareContent(NodeCallContext ctx, TransferNode node)
{
    nlohmann::ordered_json body;
    body[NodeWire::kApiAuth] = ctx.pwdMgr.genReqApiAuth(node.nodeUuid);
    DataReader<ShareContentBean> readData = [](const nlohmann::ordered_json& data) {
        LogUtils::d(QStringLiteral("contentData = ") + QString::fromStdString(data.dump()));
        return ShareContentBean::fromJson(data);
    };
    // Awaiting here keeps ctx and readData alive in this coroutine's frame until the call has
    // finished.
    co_return co_await httpResultCall(ctx.clients.client2000(),
                                      HttpClientRequest::postJson(node.nodeAddress + QLatin1String(NodeWire::kGetShareContentPath), body),
                                      NodeCall::getShareContent, readData);
}
}
