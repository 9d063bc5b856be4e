#include "core/errorreporter.h"
#include "core/sharepreferenceutils.h"
#include "server/nodepwdmgr.h"
#include "server/transfernode.h"

#include "tests/support/testutils.h"

#include <QProcess>

namespace {
const QString kStorageKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// Runs the openssl command line: an implementation independent of ours.
QByteArray opensslEnc(const QByteArray& key, const QByteArray& input, bool decrypt)
{
    QProcess process;
    QStringList args { QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
        QString::fromLatin1(key.toHex()), QStringLiteral("-iv"), QString(32, QLatin1Char('0')),
        QStringLiteral("-base64"), QStringLiteral("-A") };
    if (decrypt)
        args << QStringLiteral("-d");
    process.start(QStringLiteral("openssl"), args);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return "<openssl failed: " + process.readAllStandardError() + ">";
    return process.readAllStandardOutput().trimmed();
}

struct Node
{
    QTemporaryDir dir;
    FakeClock clock;
    SharePreferenceUtils prefs { dir.filePath(QStringLiteral("shared_preferences.json")) };
    QString uuid;
    NodePwdMgr mgr;

    explicit Node(QString id)
        : uuid(id)
        , mgr(prefs, clock, DataProtectUtils(kStorageKey), [this] { return uuid; })
    {
    }
    TransferNode record() const
    {
        TransferNode node;
        node.nodeUuid = uuid;
        return node;
    }
};
}

TEST(PasswordCipher, MatchesOpensslBothWays)
{
    const struct
    {
        const char* password;
        QByteArray key;
    } cases[] = {
        { "", QByteArray(32, '0') }, { "pw", "pw" + QByteArray(30, '0') },
        { "abcdefghijklmnopqrstuvwxyz012345", "abcdefghijklmnopqrstuvwxyz012345" },
        { "abcdefghijklmnopqrstuvwxyz0123456", "abcdefghijklmnopqrstuvwxyz012345" }, // 33: first 32 used
    };
    const QString plain = QStringLiteral(R"({"ts":"1700000000000","pwd":"秘密"})");
    for (const auto& c : cases) {
        const QString password = QString::fromUtf8(c.password);
        const QString ours = NodePwdMgr::encryptText(password, plain);
        EXPECT_EQ(ours.toLatin1(), opensslEnc(c.key, plain.toUtf8(), false)) << c.password;
        const QByteArray theirs = opensslEnc(c.key, "from openssl", false);
        EXPECT_EQ(
            NodePwdMgr::decryptText(password, QString::fromLatin1(theirs)), QStringLiteral("from openssl"));
    }
}

TEST(PasswordCipher, StorageKeyMatchesOpenssl)
{
    const DataProtectUtils cipher(kStorageKey);
    const QString encrypted = cipher.encryptText(QStringLiteral("剪贴板"));
    EXPECT_EQ(
        opensslEnc(kStorageKey.toUtf8(), encrypted.toLatin1(), true), QStringLiteral("剪贴板").toUtf8());
    EXPECT_EQ(cipher.decryptText(QStringLiteral("not base64!")), QString());
    EXPECT_EQ(DataProtectUtils(QStringLiteral("short")).encryptText(QStringLiteral("x")), QString());
}

TEST(PasswordCipher, FailuresAnswerEmpty)
{
    EXPECT_EQ(
        NodePwdMgr::encryptText(QStringLiteral("密码"), QStringLiteral("x")), QString()); // key not 32 bytes
    const QString cipher = NodePwdMgr::encryptText(QStringLiteral("right"), QStringLiteral("x"));
    EXPECT_EQ(NodePwdMgr::decryptText(QStringLiteral("wrong"), cipher), QString());
    EXPECT_EQ(NodePwdMgr::decryptText(QStringLiteral("right"), QStringLiteral("%%%")), QString());
    EXPECT_EQ(NodePwdMgr::decryptText(QStringLiteral("right"), QString()), QString());
}

TEST(RequestToken, EdgeCases)
{
    Node b(QStringLiteral("bbbb"));
    Node a(QStringLiteral("aaaa"));
    // Without a password, a caller that knows none passes.
    EXPECT_TRUE(b.mgr.checkReqApiAuth(a.mgr.genReqApiAuth(b.uuid)).isSuccess());

    b.mgr.setPwd(QStringLiteral("secret"));
    const auto unknown = b.mgr.checkReqApiAuth(a.mgr.genReqApiAuth(b.uuid));
    ASSERT_FALSE(unknown.isSuccess());
    EXPECT_EQ(unknown.errorValue(), CommonErrors::wrongPassword());
    // A node's own token for itself uses its own password.
    EXPECT_TRUE(b.mgr.checkReqApiAuth(b.mgr.genReqApiAuth(b.uuid)).isSuccess());

    auto token = b.mgr.genReqApiAuth(b.uuid);
    auto shifted = token;
    shifted["ts"] = token["ts"].get<std::string>() + "1";
    EXPECT_EQ(b.mgr.checkReqApiAuth(shifted).errorValue().code, 10000);
    auto number = token;
    number["ts"] = 1700000000000LL;
    EXPECT_EQ(b.mgr.checkReqApiAuth(number).errorValue(), CommonErrors::invalidParams());
    EXPECT_EQ(b.mgr.checkReqApiAuth(nlohmann::ordered_json { { "ts", "1" } }).errorValue(),
        CommonErrors::invalidParams());
    EXPECT_EQ(
        b.mgr.checkReqApiAuth(nlohmann::ordered_json::array()).errorValue(), CommonErrors::invalidParams());

    // A non-ASCII password cannot key the cipher, so no peer could ever
    // reach the node: it is refused where it is set.
    EXPECT_EQ(NodePwdMgr::encryptText(QStringLiteral("密码"), QStringLiteral("{}")), QString());
    Node c(QStringLiteral("cccc"));
    c.mgr.setPwd(QStringLiteral("pc"));
    EXPECT_FALSE(c.mgr.setPwd(QStringLiteral("密码")));
    EXPECT_FALSE(NodePwdMgr::isUsablePassword(QStringLiteral("tab\there")));
    EXPECT_TRUE(NodePwdMgr::isUsablePassword(QStringLiteral("A-z 0~9!")));
    EXPECT_EQ(c.mgr.ownPwd(), QStringLiteral("pc"));
    EXPECT_TRUE(c.mgr.checkReqApiAuth(c.mgr.genReqApiAuth(c.uuid)).isSuccess());
}

TEST(ConnectFlow, PasswordsTravelThroughTheGroup)
{
    Node a(QStringLiteral("aaaa")), b(QStringLiteral("bbbb")), c(QStringLiteral("cccc"));
    a.mgr.setPwd(QStringLiteral("pa"));
    b.mgr.setPwd(QStringLiteral("pb"));
    c.mgr.setPwd(QStringLiteral("pc"));

    // C connects to B with B's password: B learns C's password.
    ASSERT_TRUE(b.mgr.checkConnectAuth(c.record(), c.mgr.genConnectAuth(QStringLiteral("pb"))).isSuccess());
    EXPECT_EQ(b.mgr.getNodePwd(c.uuid), QStringLiteral("pc"));
    c.mgr.updateSyncNodePwd(b.mgr.getEncryptPwdList(c.uuid));
    EXPECT_EQ(c.mgr.getNodePwd(b.uuid), QStringLiteral("pb"));

    // A connects to B: wrong password first, then the right one.
    const auto wrong = b.mgr.checkConnectAuth(a.record(), a.mgr.genConnectAuth(QStringLiteral("nope")));
    EXPECT_EQ(wrong.errorValue(), CommonErrors::wrongPassword());
    EXPECT_EQ(b.mgr.getNodePwd(a.uuid), QString());
    ASSERT_TRUE(b.mgr.checkConnectAuth(a.record(), a.mgr.genConnectAuth(QStringLiteral("pb"))).isSuccess());
    a.mgr.updateSyncNodePwd(b.mgr.getEncryptPwdList(a.uuid));
    // A now knows B's and, through B, C's password and can call C.
    EXPECT_EQ(a.mgr.getNodePwd(b.uuid), QStringLiteral("pb"));
    EXPECT_EQ(a.mgr.getNodePwd(c.uuid), QStringLiteral("pc"));
    EXPECT_TRUE(c.mgr.checkReqApiAuth(a.mgr.genReqApiAuth(c.uuid)).isSuccess());

    // A list keyed for someone else changes nothing.
    Node d(QStringLiteral("dddd"));
    d.mgr.updateSyncNodePwd(b.mgr.getEncryptPwdList(a.uuid));
    EXPECT_EQ(d.mgr.getNodePwd(b.uuid), QString());

    // A connect token whose inner ts differs is refused.
    auto token = a.mgr.genConnectAuth(QStringLiteral("pb"));
    token["ts"] = "1";
    EXPECT_EQ(b.mgr.checkConnectAuth(a.record(), token).errorValue().code, 10000);
}

TEST(OwnPassword, StoredEncryptedAndRemovedWhenEmpty)
{
    Node a(QStringLiteral("aaaa"));
    a.mgr.setPwd(QStringLiteral("pa"));
    const QString stored = a.prefs.getString(QStringLiteral("spk_nodepwd"));
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_NE(stored, QStringLiteral("pa"));
    EXPECT_EQ(DataProtectUtils(kStorageKey).decryptText(stored), QStringLiteral("pa"));

    NodePwdMgr reloaded(
        a.prefs, a.clock, DataProtectUtils(kStorageKey), [] { return QStringLiteral("aaaa"); });
    reloaded.init();
    EXPECT_EQ(reloaded.ownPwd(), QStringLiteral("pa"));

    a.mgr.setPwd(QString());
    EXPECT_EQ(a.prefs.getString(QStringLiteral("spk_nodepwd")), QString());

    a.prefs.setString(QStringLiteral("spk_nodepwd"), QStringLiteral("garbage"));
    NodePwdMgr broken(a.prefs, a.clock, DataProtectUtils(kStorageKey), [] { return QStringLiteral("aaaa"); });
    broken.init();
    EXPECT_EQ(broken.ownPwd(), QString());
}

// Joining an open node handed out the passwords it had learned from
// protected nodes; a group that passes through a protected node still
// shares them.
TEST(PasswordList, OpenNodeKeepsLearnedPasswords)
{
    Node open(QStringLiteral("oooo")), guarded(QStringLiteral("gggg")), stranger(QStringLiteral("ssss"));
    guarded.mgr.setPwd(QStringLiteral("pg"));
    ASSERT_TRUE(guarded.mgr.checkConnectAuth(open.record(), open.mgr.genConnectAuth(QStringLiteral("pg")))
                    .isSuccess());
    open.mgr.updateSyncNodePwd(guarded.mgr.getEncryptPwdList(open.uuid));
    ASSERT_EQ(open.mgr.getNodePwd(guarded.uuid), QStringLiteral("pg"));

    // Any token works on the open node; what it answers names only itself.
    ASSERT_TRUE(
        open.mgr.checkConnectAuth(stranger.record(), stranger.mgr.genConnectAuth(QString())).isSuccess());
    const QString list = open.mgr.getEncryptPwdList(stranger.uuid);
    EXPECT_EQ(NodePwdMgr::decryptText(QString(), list), QStringLiteral(R"({"oooo":""})"));
    stranger.mgr.updateSyncNodePwd(list);
    EXPECT_EQ(stranger.mgr.getNodePwd(guarded.uuid), QString());
}

TEST(PasswordThrottle, FailuresWaitLongerAndLongerCorrectTokensNever)
{
    FakeClock clock;
    AuthThrottle throttle(clock);
    const QHostAddress guesser(QStringLiteral("127.0.0.7")), other(QStringLiteral("127.0.0.8"));
    std::vector<int> delays;
    for (int i = 0; i < 18; ++i)
        delays.push_back(throttle.onFailure(guesser));
    EXPECT_EQ(delays,
        (std::vector<int> { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 250, 500, 1000, 2000, 4000, 8000, 8000, 8000 }));
    EXPECT_EQ(throttle.onFailure(other), 0); // per address
    clock.advance(AuthThrottle::kWindowMs + 1);
    EXPECT_EQ(throttle.onFailure(guesser), 0); // a quiet minute forgives

    // Through the password manager: a wrong token past the free ones is
    // answered later, a correct one at once.
    Node node(QStringLiteral("nnnn"));
    node.mgr.setPwd(QStringLiteral("pn"));
    Node caller(QStringLiteral("cccc"));
    for (int i = 0; i < AuthThrottle::kFreeFailures; ++i)
        EXPECT_FALSE(
            runTask(node.mgr.verifyReqApiAuth(guesser, caller.mgr.genReqApiAuth(node.uuid))).isSuccess());
    bool wrongDone = false;
    startDetached(
        [](NodePwdMgr& mgr, QHostAddress from, nlohmann::ordered_json token, bool& done) -> QCoro::Task<> {
            co_await mgr.verifyReqApiAuth(from, token);
            done = true;
        }(node.mgr, guesser, caller.mgr.genReqApiAuth(node.uuid), wrongDone));
    EXPECT_FALSE(wrongDone);
    const auto right = NodePwdMgr::encryptText(QStringLiteral("pn"), QStringLiteral(R"({"ts":"1"})"));
    nlohmann::ordered_json token { { "ts", "1" }, { "data", right.toStdString() } };
    bool rightDone = false;
    startDetached(
        [](NodePwdMgr& mgr, QHostAddress from, nlohmann::ordered_json t, bool& done) -> QCoro::Task<> {
            EXPECT_TRUE((co_await mgr.verifyReqApiAuth(from, t)).isSuccess());
            done = true;
        }(node.mgr, guesser, token, rightDone));
    EXPECT_TRUE(rightDone);
    EXPECT_TRUE(waitUntil([&] { return wrongDone; }, 3000));
}

// The proof binds one certificate to one node under one password: any of
// the three changed gives another proof, and a password that cannot key
// the tokens proves nothing.
TEST(NodePwdMgrTlsProof, BindsFingerprintNodeAndPassword)
{
    const QString sha(64, QLatin1Char('a'));
    const QString otherSha(64, QLatin1Char('b'));
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString proof = NodePwdMgr::tlsProof(QStringLiteral("pb"), sha, id);
    EXPECT_EQ(proof.size(), 64);
    EXPECT_EQ(NodePwdMgr::tlsProof(QStringLiteral("pb"), sha, id), proof);
    EXPECT_NE(NodePwdMgr::tlsProof(QStringLiteral("pc"), sha, id), proof);
    EXPECT_NE(NodePwdMgr::tlsProof(QStringLiteral("pb"), otherSha, id), proof);
    EXPECT_NE(NodePwdMgr::tlsProof(QStringLiteral("pb"), sha, id.left(31) + QLatin1Char('0')), proof);
    // Keyed like the tokens: only the first 32 characters count.
    const QString long32 = QString(32, QLatin1Char('x'));
    EXPECT_EQ(
        NodePwdMgr::tlsProof(long32 + QLatin1Char('y'), sha, id), NodePwdMgr::tlsProof(long32, sha, id));
    EXPECT_EQ(NodePwdMgr::tlsProof(QString(), sha, id), QString());
    EXPECT_EQ(NodePwdMgr::tlsProof(QStringLiteral("密码"), sha, id), QString());
}
