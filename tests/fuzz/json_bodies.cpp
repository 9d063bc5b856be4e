// What the node routes read from a JSON body: the body itself, tokens
// ("apiAuth"), node records, node-list contexts and password lists. The
// encrypted parts are also fed as plain text, encrypted here with the
// node's password, so that the reading behind the cipher is reached too.
#include "core/jsonutils.h"
#include "core/sharepreferenceutils.h"
#include "files/fileitem.h"
#include "files/savediritem.h"
#include "peers/nodewire.h"
#include "peers/savediritembean.h"
#include "server/jsonbody.h"
#include "server/nodepwdmgr.h"
#include "server/quaymovernodecontext.h"
#include "server/transfernode.h"
#include "tests/support/testutils.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

namespace {
const QString kPassword = QStringLiteral("pw");

// The stored password; every input gets a password manager of its own, so
// that the passwords one input teaches it do not pile up for the next.
struct Node
{
    QTemporaryDir dir;
    FakeClock clock;
    SharePreferenceUtils prefs { dir.filePath(QStringLiteral("prefs.json")) };
    std::unique_ptr<NodePwdMgr> freshPwdMgr()
    {
        auto mgr = std::make_unique<NodePwdMgr>(prefs, clock,
            DataProtectUtils(QStringLiteral("0123456789abcdef0123456789abcdef")),
            [] { return QStringLiteral("own-node"); });
        mgr->init();
        return mgr;
    }
    Node() { freshPwdMgr()->setPwd(kPassword); }
};
Node* node = nullptr;

// A token whose encrypted part is the input's text.
nlohmann::ordered_json tokenAround(const QString& ts, const QString& plain)
{
    return { { "ts", ts.toStdString() },
        { "data", NodePwdMgr::encryptText(kPassword, plain).toStdString() } };
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    node = new Node;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const int what = input.ConsumeIntegralInRange<int>(0, 3);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray bytes(rest.data(), qsizetype(rest.size()));
    const std::unique_ptr<NodePwdMgr> ownPwdMgr = node->freshPwdMgr();
    NodePwdMgr& pwdMgr = *ownPwdMgr;

    if (what == 1) {
        // The text inside a token and inside a password list.
        const QString plain = QString::fromUtf8(bytes);
        pwdMgr.checkReqApiAuth(tokenAround(QStringLiteral("1700000000000"), plain));
        TransferNode peer;
        peer.nodeUuid = QStringLiteral("peer");
        pwdMgr.checkConnectAuth(peer, tokenAround(QStringLiteral("1700000000000"), plain));
        pwdMgr.updateSyncNodePwd(NodePwdMgr::encryptText(kPassword, plain));
        pwdMgr.getEncryptPwdList(QStringLiteral("peer"));
        return 0;
    }
    if (what == 2) {
        // Cipher text as it comes over the wire.
        NodePwdMgr::decryptText(kPassword, QString::fromUtf8(bytes));
        pwdMgr.updateSyncNodePwd(QString::fromUtf8(bytes));
        return 0;
    }

    HttpRequest request;
    request.method = "POST";
    request.body = bytes;
    const std::optional<JsonBody> body = JsonBody::read(request);
    // A sync body is read in two parts when the list comes first: the parts
    // must read exactly as the whole does.
    const std::string_view text(bytes.constData(), size_t(bytes.size()));
    if (const auto cut = JsonUtils::cutLeadingMember(text, NodeWire::kContext)) {
        const auto value = JsonUtils::parse(cut->value, JsonUtils::kMaxDepth - 1);
        auto parts = JsonUtils::parse(cut->rest);
        const bool partsRead = !value.is_discarded() && parts.is_object();
        if (partsRead != body.has_value())
            std::abort();
        if (partsRead && !parts.contains(NodeWire::kContext)) {
            parts[NodeWire::kContext] = value;
            for (const auto& [key, member] : body->json().items()) {
                if (parts[key] != member)
                    std::abort();
            }
            if (parts.size() != body->json().size())
                std::abort();
        }
    }
    if (!body)
        return 0;
    body->text(NodeWire::kUri);
    body->text(NodeWire::kFolderName);
    body->text(NodeWire::kNodeUuid);
    if (const auto token = body->value(NodeWire::kApiAuth)) {
        pwdMgr.checkReqApiAuth(*token);
        if (const auto peer = TransferNode::fromJson(body->json()))
            pwdMgr.checkConnectAuth(*peer, *token);
    }
    if (const auto pList = body->text(NodeWire::kPList))
        pwdMgr.updateSyncNodePwd(*pList);
    if (const auto context = body->value(NodeWire::kContext)) {
        if (const auto received = QuaymoverNodeContext::fromJson(*context, node->clock.nowMs()))
            received->toJson();
    }
    if (what == 3) {
        // The records other answers and stored settings hold.
        if (const auto record = TransferNode::fromJson(body->json()))
            record->toJson();
        SaveDirItemBean::fromJson(body->json());
        FileItem::fromJson(body->json());
        SaveDirItem::fromJson(body->json());
    }
    return 0;
}
