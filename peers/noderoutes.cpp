#include "peers/noderoutes.h"

#include "core/logutils.h"
#include "peers/nodewire.h"
#include "peers/transfernodemgr.h"
#include "platform/clock.h"
#include "server/jsonbody.h"
#include "server/nodepwdmgr.h"
#include "server/responsewrap.h"

namespace {
using namespace NodeWire;
// "/cconnect" only: the password typed by a client that cannot build tokens.
constexpr const char* kPwd = "pwd";

HttpResponse errorAnswer(const CommonError& error)
{
    ResponseWrap wrap;
    wrap.setError(error);
    return wrap.getRes();
}

HttpResponse invalidParams()
{
    return errorAnswer(CommonErrors::invalidParams());
}
}

NodeRoutes::NodeRoutes(NodePwdMgr& pwdMgr, TransferNodeMgr& nodeMgr, const Clock& clock, OwnUuid ownUuid,
                       SaveDirList saveDirList)
    : m_pwdMgr(pwdMgr)
    , m_nodeMgr(nodeMgr)
    , m_clock(clock)
    , m_ownUuid(std::move(ownUuid))
    , m_saveDirList(std::move(saveDirList))
{
}

QCoro::Task<HttpResponse> NodeRoutes::connect(HttpRequest request)
{
    const auto read = JsonBody::read(request);
    if (!read)
        co_return JsonBody::unreadable();
    const auto& body = read->json();
    const auto peer = TransferNode::fromJson(body);
    const auto auth = body.find(kApiAuth);
    if (!peer || auth == body.end() || !auth->is_object()) {
        LogUtils::e(QStringLiteral("connect: missing or mistyped field"));
        co_return invalidParams();
    }
    if (!peer->isValid()) {
        LogUtils::e(QStringLiteral("node is invalid"));
        co_return invalidParams();
    }
    const auto check = co_await m_pwdMgr.verifyConnectAuth(request.clientAddress, *peer, *auth);
    if (!check.isSuccess()) {
        LogUtils::e(QStringLiteral("check failed"));
        co_return errorAnswer(check.errorValue());
    }
    m_nodeMgr.onNodeConnect(*peer);
    nlohmann::ordered_json data;
    data[kNodeList] = m_nodeMgr.getNodeListContextJson();
    data[kPList] = m_pwdMgr.getEncryptPwdList(peer->nodeUuid).toStdString();
    ResponseWrap wrap;
    wrap.setData(std::move(data));
    co_return wrap.getRes();
}

QCoro::Task<HttpResponse> NodeRoutes::syncTransferNodeContext(HttpRequest request)
{
    const auto read = JsonBody::read(request);
    if (!read)
        co_return JsonBody::unreadable();
    const auto& body = read->json();
    const auto uuid = body.find(kNodeUuid);
    const auto context = body.find(kContext);
    const auto pList = body.find(kPList);
    const auto auth = body.find(kApiAuth);
    if (uuid == body.end() || context == body.end() || pList == body.end() || auth == body.end()
        || !uuid->is_string() || uuid->get<std::string>().empty())
        co_return invalidParams();
    const auto check = co_await m_pwdMgr.verifyReqApiAuth(request.clientAddress, *auth);
    if (!check.isSuccess())
        co_return errorAnswer(check.errorValue());
    const auto received = QuaymoverNodeContext::fromJson(*context, m_clock.nowMs());
    if (!received || !pList->is_string())
        co_return invalidParams();
    m_nodeMgr.mergeContext(QString::fromStdString(uuid->get<std::string>()), *received);
    m_pwdMgr.updateSyncNodePwd(QString::fromStdString(pList->get<std::string>()));
    // Every peer's sync is answered with the same list until it changes.
    co_return HttpResponse::json(
        ResponseWrap().textBeforeData() + m_nodeMgr.getNodeListContextText() + ResponseWrap::kTextAfterData,
        ResponseWrap::kContentType);
}

QCoro::Task<HttpResponse> NodeRoutes::getSaveDirList(HttpRequest)
{
    ResponseWrap wrap;
    wrap.setData(m_saveDirList());
    co_return wrap.getRes();
}

QCoro::Task<HttpResponse> NodeRoutes::cconnect(HttpRequest request)
{
    const auto read = JsonBody::read(request);
    if (!read)
        co_return JsonBody::unreadable();
    const auto& body = read->json();
    const auto pwd = body.find(kPwd);
    const auto auth = body.find(kApiAuth);
    if ((pwd != body.end() && !pwd->is_string()) || (auth != body.end() && !auth->is_object())) {
        LogUtils::e(QStringLiteral("cconnect: mistyped field"));
        co_return invalidParams();
    }
    const QString ownPwd = m_pwdMgr.ownPwd();
    if (!ownPwd.isEmpty()) {
        if (auth != body.end() && !auth->empty()) {
            const auto check = co_await m_pwdMgr.verifyReqApiAuth(request.clientAddress, *auth);
            if (!check.isSuccess())
                co_return errorAnswer(check.errorValue());
        } else {
            const QString given = pwd == body.end() ? QString() : QString::fromStdString(pwd->get<std::string>());
            if (given != ownPwd) {
                co_await m_pwdMgr.holdBackFailure(request.clientAddress);
                co_return errorAnswer(CommonErrors::wrongPassword());
            }
        }
    }
    ResponseWrap wrap;
    wrap.setData(m_pwdMgr.genReqApiAuth(m_ownUuid()));
    co_return wrap.getRes();
}
