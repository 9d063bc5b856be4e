/*
 * Runs connect, sync and self-check calls between two nodes in one process and checks the
 * exchanged JSON, passwords and node lists. Each node has its own password manager, preferences
 * and clock; the peer's fake routes answer through its manager, so tokens are really checked. A
 * connect gives both sides the other's password, and the sync tests depend on it, so they connect
 * first. Requests recorded by the fake server let the tests check key order and exact bytes as
 * well as results.
 */
#include "peers/httpclients.h"
#include "peers/httphelper.h"

#include "core/sharepreferenceutils.h"
#include "server/nodepwdmgr.h"
#include "tests/support/fakehttpserver.h"
#include "tests/support/fullbackloglistener.h"
#include "tests/support/testutils.h"

#include <QTcpSocket>

namespace {
const QString kStorageKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// One node's password side: the peer's fake routes check tokens with it
// exactly as its real routes would.
struct PwdSide
{
    // Members are built in this order: prefs needs the directory's path, and the manager needs
    // prefs, the clock and the node.
    QTemporaryDir dir;
    FakeClock clock;
    SharePreferenceUtils prefs { dir.filePath(QStringLiteral("shared_preferences.json")) };
    TransferNode node;
    NodePwdMgr mgr;

    // The manager asks for the node's id through the lambda because the node is still blank when
    // the manager is built. The body fills in the id before it sets the password.
    PwdSide(const char* uuid, const char* password, const QString& address)
        : mgr(prefs, clock, DataProtectUtils(kStorageKey), [this] { return node.nodeUuid; })
    {
        node.nodeUuid = QString::fromLatin1(uuid);
        node.nodeName = QStringLiteral("name-") + node.nodeUuid;
        node.nodeAddress = address;
        node.canRecv = node.canSend = true;
        node.nodePlat = QStringLiteral("linux");
        mgr.setPwd(QString::fromLatin1(password));
    }

    QuaymoverNodeContext context() const
    {
        // Builds a new copy of the node at every call, so a context taken earlier does not change
        // with the node, and a reply built later shows a rename.
        auto wrap = std::make_shared<TransferNodeWrap>();
        wrap->transferNode = std::make_shared<TransferNode>(node);
        return QuaymoverNodeContext { { wrap } };
    }
};

// ordered_json keeps the order of the text, so comparing these lists checks the order of the keys
// as well as their names.
std::vector<std::string> keysOf(const nlohmann::ordered_json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

QByteArray envelope(qint64 code, const QString& message, const nlohmann::ordered_json& data)
{
    const nlohmann::ordered_json json { { "code", code }, { "message", message.toStdString() },
        { "data", data } };
    return QByteArray::fromStdString(json.dump());
}

void reply(QTcpSocket& socket, const QByteArray& body)
{
    socket.write(FakeHttpServer::response(200, "OK", body));
    // Closes only after the queued answer has been written.
    socket.disconnectFromHost();
}

struct NodeCalls : ::testing::Test
{
    // Must come before the peer, whose address is this server's URL. The context at the end refers
    // to the members above it.
    FakeHttpServer peerServer { QStringLiteral("127.0.0.11") };
    PwdSide own { "aaaa", "pa", QStringLiteral("http://127.0.0.12:51016") };
    PwdSide peer { "bbbb", "pb", peerServer.url() };
    HttpClients clients;
    // Stamps what the own side receives; it is separate from the clocks inside the two password
    // sides.
    FakeClock clock;
    NodeCallContext ctx { clients, own.mgr, clock };
    // Makes the peer answer a connect with a plain string in place of the node list, still under
    // code 200 and with a good password list.
    bool sendUnreadableList = false;

    NodeCalls()
    {
        // The peer's "/connect" and "/syncTransferNodeContext", from its
        // password manager.
        peerServer.setHandler([this](const FakeHttpServer::Request& request, QTcpSocket& socket) {
            const auto body = nlohmann::ordered_json::parse(request.body.toStdString());
            if (request.path == "/connect") {
                const auto caller = TransferNode::fromJson(body);
                // The token is checked against the peer's current password. A refusal travels as
                // an envelope with HTTP status 200, so the caller reads the error from the body.
                const ComExeResult<QString> check = peer.mgr.checkConnectAuth(*caller, body["apiAuth"]);
                if (!check.isSuccess())
                    return reply(socket, envelope(check.errorValue().code, check.errorValue().message, ""));
                const nlohmann::ordered_json list
                    = sendUnreadableList ? nlohmann::ordered_json("x") : peer.context().toJson();
                // The password list is made for this caller's id, which is why the caller's node
                // is read from the body first.
                return reply(socket,
                    envelope(200, QString(),
                        { { "nodeList", list },
                            { "pList", peer.mgr.getEncryptPwdList(caller->nodeUuid).toStdString() } }));
            }
            // The token comes first: a refused caller returns here, before its password list could
            // change anything.
            const ComExeResult<QString> check = peer.mgr.checkReqApiAuth(body["apiAuth"]);
            if (!check.isSuccess())
                return reply(socket, envelope(check.errorValue().code, check.errorValue().message, ""));
            peer.mgr.updateSyncNodePwd(QString::fromStdString(body["pList"].get<std::string>()));
            reply(socket, envelope(200, QString(), peer.context().toJson()));
        });
    }

    ComExeResult<QuaymoverNodeContext> connect(const char* password)
    {
        // The password is the peer's, as a user would enter it, not the own one.
        return runTask(HttpHelper::connect(ctx, peerServer.url(), own.node, QString::fromLatin1(password)));
    }
};
}

TEST_F(NodeCalls, ConnectSendsTheOwnNodeAndLearnsThePeer)
{
    const ComExeResult<QuaymoverNodeContext> result = connect("pb");
    ASSERT_TRUE(result.isSuccess()) << result.errorValue().message.toStdString();
    ASSERT_TRUE(result.data().has_value());
    ASSERT_EQ(result.data()->nodeList.size(), 1);
    EXPECT_EQ(*result.data()->nodeList[0]->transferNode, peer.node);
    // The time comes from the caller's clock at receipt, not from the peer.
    EXPECT_EQ(result.data()->nodeList[0]->lastSyncTimeMs, clock.nowMs());

    ASSERT_EQ(peerServer.requests.size(), 1);
    const auto body = nlohmann::ordered_json::parse(peerServer.requests[0].body.toStdString());
    // The own node's fields stand at the top level in this order, with the token appended as the
    // last key.
    EXPECT_EQ(keysOf(body),
        (std::vector<std::string> { "nodeName", "nodeAddress", "canRecv", "canSend", "nodeUuid", "nodeInfo",
            "nodePlat", "apiAuth" }));
    // Both sides now know each other's password.
    EXPECT_EQ(peer.mgr.getNodePwd(QStringLiteral("aaaa")), QStringLiteral("pa"));
    EXPECT_EQ(own.mgr.getNodePwd(QStringLiteral("bbbb")), QStringLiteral("pb"));
}

TEST_F(NodeCalls, ConnectWithWrongPasswordIsThePeersError)
{
    const ComExeResult<QuaymoverNodeContext> result = connect("wrong");
    ASSERT_FALSE(result.isSuccess());
    // Code, text and message are the peer's own, passed on unchanged and not turned into a general
    // -1.
    EXPECT_EQ(
        result.errorValue(), (CommonError { QStringLiteral("密码错误"), 10000, QStringLiteral("10000") }));
    // A failed connect must leave no password behind, or later calls would use a wrong one.
    EXPECT_EQ(own.mgr.getNodePwd(QStringLiteral("bbbb")), QString());
}

// The connect flow names the address when no node was reached at all; an
// answer of any kind, however bad, is a node's.
TEST_F(NodeCalls, ConnectThatReachesNothingIsUnreachable)
{
    FullBacklogListener backlog("127.0.0.13");
    QString closed;
    {
        // Destroyed at the end of the block, so the saved URL leads to a port that refuses.
        FakeHttpServer gone(QStringLiteral("127.0.0.14"));
        closed = gone.url();
    }
    FakeHttpServer silent(QStringLiteral("127.0.0.15"));
    // Takes the request and does nothing, so the connection stands but no answer comes.
    silent.setHandler([](const FakeHttpServer::Request&, QTcpSocket&) {});
    FakeHttpServer notANode(QStringLiteral("127.0.0.16"));
    notANode.setHandler([](const FakeHttpServer::Request&, QTcpSocket& socket) { reply(socket, "<html>"); });
    // Only the first two rows get kUnreachable. As soon as a connection was made the code is -1,
    // even if nothing or only "<html>" came back.
    const struct
    {
        const char* name;
        QString url;
        qint64 code;
        const char* message;
    } cases[] = {
        { "no connection in time", backlog.url(), CommonErrors::kUnreachable, "连接超时" },
        { "refused", closed, CommonErrors::kUnreachable, "未知错误" },
        { "connected, no answer", silent.url(), -1, "请求返回超时" },
        { "answered, not a node", notANode.url(), -1, "发送失败" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = runTask(HttpHelper::connect(ctx, c.url, own.node, QString()));
        ASSERT_FALSE(result.isSuccess());
        EXPECT_EQ(result.errorValue().code, c.code);
        EXPECT_EQ(result.errorValue().message, QString::fromUtf8(c.message));
    }
}

TEST_F(NodeCalls, ConnectWithUnreadableListSucceedsWithoutValueOrPasswords)
{
    sendUnreadableList = true;
    const ComExeResult<QuaymoverNodeContext> result = connect("pb");
    ASSERT_TRUE(result.isSuccess());
    EXPECT_FALSE(result.data().has_value());
    // The password list in this answer was good, but it is not stored when the node list next to
    // it cannot be read.
    EXPECT_EQ(own.mgr.getNodePwd(QStringLiteral("bbbb")), QString());
}

TEST_F(NodeCalls, SyncCarriesContextPasswordsAndToken)
{
    ASSERT_TRUE(connect("pb").isSuccess());
    // Changed after the connect, so the peer still holds "pa" and can learn "pa2" only from the
    // sync request.
    own.mgr.setPwd(QStringLiteral("pa2"));
    const ComExeResult<QuaymoverNodeContext> result = runTask(
        HttpHelper::syncTransferNodeContext(ctx, peer.node, own.node, NodeListText().of(own.context())));
    ASSERT_TRUE(result.isSuccess()) << result.errorValue().message.toStdString();
    ASSERT_TRUE(result.data().has_value());
    EXPECT_EQ(*result.data()->nodeList[0]->transferNode, peer.node);

    // The first request is the connect, so the sync is at index 1.
    ASSERT_EQ(peerServer.requests.size(), 2);
    const auto body = nlohmann::ordered_json::parse(peerServer.requests[1].body.toStdString());
    EXPECT_EQ(peerServer.requests[1].path, "/syncTransferNodeContext");
    EXPECT_EQ(keysOf(body), (std::vector<std::string> { "context", "nodeUuid", "pList", "apiAuth" }));
    EXPECT_EQ(body["nodeUuid"], "aaaa");
    EXPECT_EQ(body["context"], own.context().toJson());
    // The list's text is spliced in: the body must still be the compact
    // print of the whole object, byte for byte.
    EXPECT_EQ(peerServer.requests[1].body.toStdString(), body.dump());
    // The password list spread the own new password.
    EXPECT_EQ(peer.mgr.getNodePwd(QStringLiteral("aaaa")), QStringLiteral("pa2"));

    // The time of the own shared text goes last, where older nodes ignore it.
    const auto timed = runTask(HttpHelper::syncTransferNodeContext(
        ctx, peer.node, own.node, NodeListText().of(own.context()), nullptr, 1234));
    ASSERT_TRUE(timed.isSuccess());
    const auto withTime = nlohmann::ordered_json::parse(peerServer.requests.last().body.toStdString());
    // Given a time, the body gains shareTimeMs as its last key; the first sync, without one, has
    // no such key.
    EXPECT_EQ(keysOf(withTime),
        (std::vector<std::string> { "context", "nodeUuid", "pList", "apiAuth", "shareTimeMs" }));
    EXPECT_EQ(withTime["shareTimeMs"], 1234);
}

// An answer the peer gave before word for word is not read again, but a
// changed one is, and every result has entries of its own.
TEST_F(NodeCalls, SyncAnswersSeenBeforeAreKnownAndChangedOnesRead)
{
    ASSERT_TRUE(connect("pb").isSuccess());
    // Handed to all the sync calls below, so an answer remembered by one is there for the next.
    const auto answered = std::make_shared<KnownNodeLists>();
    // Gives each call its own time, so lastSyncTimeMs later shows which call an entry belongs to.
    const auto sync = [&](qint64 nowMs) {
        clock.set(nowMs);
        return runTask(HttpHelper::syncTransferNodeContext(
            ctx, peer.node, own.node, NodeListText().of(own.context()), answered));
    };
    const auto first = sync(1000);
    const auto again = sync(2000);
    // Changes the text of the peer's next answer, so the remembered one no longer matches.
    peer.node.nodeName = QStringLiteral("改了名");
    const auto renamed = sync(3000);
    for (const auto* result : { &first, &again, &renamed }) {
        ASSERT_TRUE(result->isSuccess());
        ASSERT_TRUE(result->data().has_value());
        ASSERT_EQ(result->data()->nodeList.size(), 1);
    }
    // The same content but another object: a caller that alters one result must not change an
    // earlier one or what is remembered.
    EXPECT_EQ(*again.data()->nodeList[0]->transferNode, *first.data()->nodeList[0]->transferNode);
    EXPECT_NE(again.data()->nodeList[0]->transferNode, first.data()->nodeList[0]->transferNode);
    // The list was known already, yet its entries carry the time of the second call, not 1000.
    EXPECT_EQ(again.data()->nodeList[0]->lastSyncTimeMs, 2000);
    EXPECT_EQ(renamed.data()->nodeList[0]->transferNode->nodeName, QStringLiteral("改了名"));
    EXPECT_EQ(renamed.data()->nodeList[0]->lastSyncTimeMs, 3000);

    // A refusal after a known answer is the peer's error, not the list.
    peer.mgr.setPwd(QStringLiteral("changed"));
    // The own side still builds its token from "pb", which the peer no longer accepts.
    EXPECT_FALSE(sync(4000).isSuccess());
}

TEST_F(NodeCalls, SelfCheckAsksCheckWithGet)
{
    // Not JSON on purpose: the status alone decides, and the result's value stays empty.
    peerServer.setHandler(FakeHttpServer::answer(200, "OK", "not read"));
    const ComExeResult<QString> result = runTask(HttpHelper::selfCheck(ctx, peerServer.url()));
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.data(), QString());
    ASSERT_EQ(peerServer.requests.size(), 1);
    EXPECT_EQ(peerServer.requests[0].method, "GET");
    EXPECT_EQ(peerServer.requests[0].path, "/check");
}
