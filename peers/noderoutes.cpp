/*
 * Answers the calls by which peers join and keep their node lists and passwords in step. connect
 * and syncTransferNodeContext check the body's fields first, then the caller's token through
 * m_pwdMgr, and only then pass anything on to m_nodeMgr. That order must stay, or an unverified
 * caller could change the node list. cconnect checks a token or a typed password and hands out a
 * new token, while getSaveDirList answers without looking at the request. Refusals leave as
 * ResponseWrap errors, except that an unreadable body gets the answer of JsonBody.
 */
#include "peers/noderoutes.h"

#include "core/jsonutils.h"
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
    SaveDirList saveDirList, ShareTimeHeard shareTimeHeard)
    : m_pwdMgr(pwdMgr)
    , m_nodeMgr(nodeMgr)
    , m_clock(clock)
    , m_ownUuid(std::move(ownUuid))
    , m_saveDirList(std::move(saveDirList))
    , m_shareTimeHeard(std::move(shareTimeHeard))
{
}

// The request is taken by value because the coroutine suspends at the password check and needs its
// own copy afterwards. The peer's description is the body itself, with the token as one more
// member beside its fields.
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
    // Reached only with a verified token. The list for the answer is read after this call, so it
    // shows what the call changed.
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
    // Peers send their list first. Read apart from the rest, a list that
    // its peer sent before is not read again; the rest is a few fields.
    const std::string_view text(request.body.constData(), size_t(request.body.size()));
    // For a body such as {"context":X,"nodeUuid":"u1"}, the text of X ends up in cut->value and
    // the other fields are parsed from cut->rest. When the list does not come first there is no
    // cut, and the whole body is parsed.
    auto cut = JsonUtils::cutLeadingMember(text, kContext);
    auto read = cut ? JsonBody::parse(cut->rest) : JsonBody::read(request);
    if (cut && read && read->json().contains(kContext)) {
        // Written twice: the last one counts, as when the body is read whole.
        cut.reset();
        read = JsonBody::read(request);
    }
    if (!read)
        co_return JsonBody::unreadable();
    const auto& body = read->json();
    const auto uuid = body.find(kNodeUuid);
    const auto pList = body.find(kPList);
    const auto auth = body.find(kApiAuth);
    const bool hasSender = uuid != body.end() && uuid->is_string() && !uuid->get<std::string>().empty();
    const QString sender = hasSender ? QString::fromStdString(uuid->get<std::string>()) : QString();
    const qint64 now = m_clock.nowMs();

    std::optional<QuaymoverNodeContext> known;
    nlohmann::ordered_json cutList;
    auto context = body.find(kContext);
    // The lookup needs the sender's id as well as the list's text, so without an id the list is
    // parsed. A hit only saves the parsing: nothing found here is merged before the token check
    // below has passed.
    if (cut) {
        if (hasSender)
            known = m_syncedLists.find(
                sender, QByteArrayView(cut->value.data(), qsizetype(cut->value.size())), now);
        if (!known) {
            // One level down in the body, so one level less may nest in it.
            cutList = JsonUtils::parse(cut->value, JsonUtils::kMaxDepth - 1);
            if (cutList.is_discarded())
                co_return JsonBody::unreadable();
        }
    }
    // The list counts as present when it was cut off or stands in the parsed body. A sender id is
    // required too, since remembering and merging both file the list under it.
    if ((!cut && context == body.end()) || pList == body.end() || auth == body.end() || !hasSender)
        co_return invalidParams();
    const auto check = co_await m_pwdMgr.verifyReqApiAuth(request.clientAddress, *auth);
    if (!check.isSuccess())
        co_return errorAnswer(check.errorValue());
    const bool readNow = !known;
    auto received = known ? std::move(known) : QuaymoverNodeContext::fromJson(cut ? cutList : *context, now);
    if (!received || !pList->is_string())
        co_return invalidParams();
    // Runs after the token check and after fromJson accepted the list, so a refused push leaves
    // nothing behind in m_syncedLists. A list that was not cut off has no text of its own to
    // compare later and is not remembered.
    if (cut && readNow)
        m_syncedLists.remember(
            sender, QByteArray(cut->value.data(), qsizetype(cut->value.size())), *received);
    m_nodeMgr.mergeContext(sender, *received);
    m_pwdMgr.updateSyncNodePwd(QString::fromStdString(pList->get<std::string>()));
    // Optional: a missing or non-integer time is passed over and the push still succeeds.
    if (const auto shareTime = body.find(kShareTimeMs);
        shareTime != body.end() && shareTime->is_number_integer())
        m_shareTimeHeard(sender, shareTime->get<qint64>());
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

// A non-empty token wins over a typed password; an empty token object counts as none. When the own
// password is empty, neither is checked and the caller gets its token at once.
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
            // A missing password becomes "", which cannot equal ownPwd because that is not empty
            // in this branch.
            const QString given = pwd == body.end() ? QString() : QString::fromStdString(pwd->get<std::string>());
            if (given != ownPwd) {
                // Awaited before the answer is built, so the caller learns of a wrong password
                // only once this has finished.
                co_await m_pwdMgr.holdBackFailure(request.clientAddress);
                co_return errorAnswer(CommonErrors::wrongPassword());
            }
        }
    }
    ResponseWrap wrap;
    wrap.setData(m_pwdMgr.genReqApiAuth(m_ownUuid()));
    co_return wrap.getRes();
}
