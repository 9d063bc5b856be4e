#include "peers/transfernodemgr.h"

#include "tests/support/fakenodeclient.h"
#include "tests/support/testutils.h"

#include <QTest>

#include <stdexcept>

namespace {
TransferNode node(const QString& uuid, const QString& address, const QString& name = {})
{
    return TransferNode { name, address, true, true, uuid, QStringLiteral("linux"), QStringLiteral("linux") };
}

QuaymoverNodeContext contextOf(std::initializer_list<TransferNode> nodes)
{
    QuaymoverNodeContext context;
    for (const TransferNode& n : nodes) {
        auto wrap = std::make_shared<TransferNodeWrap>();
        *wrap->transferNode = n;
        context.nodeList.append(wrap);
    }
    return context;
}

struct MgrFixture : ::testing::Test
{
    FakeClock clock;
    FakeNodeClient client;
    std::shared_ptr<TransferNode> self
        = std::make_shared<TransferNode>(node(QStringLiteral("self"), QStringLiteral("http://127.0.0.2:51016")));
    TransferNodeMgr mgr { client, clock, [this] { return self; } };
    int notified = 0;

    void SetUp() override
    {
        QObject::connect(&mgr, &TransferNodeMgr::nodeListChanged, [this] { ++notified; });
        mgr.initContext();
        notified = 0;
    }
    std::shared_ptr<TransferNodeWrap> entry(const QString& uuid)
    {
        for (const auto& wrap : mgr.nodeContext().nodeList) {
            if (wrap->transferNode->nodeUuid == uuid)
                return wrap;
        }
        return nullptr;
    }
    void addPeer(const QString& uuid, const QString& address)
    {
        mgr.mergeContext(QString(), contextOf({ node(uuid, address) }));
    }
};
}

TEST_F(MgrFixture, InitPutsOwnEntryFirstOnceAndFollowsOwnRecord)
{
    ASSERT_EQ(mgr.nodeContext().nodeList.size(), 1);
    EXPECT_TRUE(mgr.nodeContext().nodeList[0]->isMine);
    mgr.initContext();
    EXPECT_EQ(mgr.nodeContext().nodeList.size(), 1);
    self->nodeAddress = QStringLiteral("http://127.0.0.2:51017");
    EXPECT_EQ(mgr.nodeContext().nodeList[0]->transferNode->nodeAddress, QStringLiteral("http://127.0.0.2:51017"));
    EXPECT_TRUE(mgr.getNodeList().isEmpty());
}

TEST_F(MgrFixture, ConnectRefusalsMakeNoRequest)
{
    addPeer(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016"));
    const struct
    {
        const char* address;
        const char* message;
    } cases[] = { { "http://127.0.0.2:51016", "不能连接自己" }, { "http://127.0.0.3:51016", "已存在" } };
    for (const auto& c : cases) {
        const auto result = runTask(mgr.connectNode(QString::fromLatin1(c.address), QString()));
        ASSERT_FALSE(result.isSuccess());
        EXPECT_EQ(result.errorValue().message, QString::fromUtf8(c.message));
        EXPECT_EQ(result.errorValue().code, -1);
    }
    // Also for a peer shown offline.
    entry(QStringLiteral("b"))->syncFailCount = 5;
    EXPECT_EQ(runTask(mgr.connectNode(QStringLiteral("http://127.0.0.3:51016"), QString())).errorValue().message,
              QStringLiteral("已存在"));
    EXPECT_TRUE(client.connectCalls.isEmpty());
}

TEST_F(MgrFixture, ConnectMergesPeerListOrPassesFailureOn)
{
    client.onConnect = [](const QString&, const QString& pwd) {
        if (pwd != QLatin1String("pb"))
            return ComExeResult<QuaymoverNodeContext>::error(CommonError::make(10000, QStringLiteral("密码错误")));
        return ComExeResult<QuaymoverNodeContext>::ok(contextOf(
            { node(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016")),
              node(QStringLiteral("self"), QStringLiteral("http://127.0.0.2:51016")),
              node(QStringLiteral("c"), QStringLiteral("http://127.0.0.4:51016")) }));
    };
    const auto wrong = runTask(mgr.connectNode(QStringLiteral("http://127.0.0.3:51016"), QStringLiteral("x")));
    EXPECT_EQ(wrong.errorValue(), CommonError::make(10000, QStringLiteral("密码错误")));
    EXPECT_EQ(notified, 0);

    const auto ok = runTask(mgr.connectNode(QStringLiteral("http://127.0.0.3:51016"), QStringLiteral("pb")));
    ASSERT_TRUE(ok.isSuccess());
    EXPECT_EQ(*ok.data(), QStringLiteral("data"));
    // The own uuid in the received list adds nothing.
    ASSERT_EQ(mgr.nodeContext().nodeList.size(), 3);
    EXPECT_EQ(mgr.getNodeList()[0]->transferNode->nodeUuid, QStringLiteral("b"));
    EXPECT_EQ(mgr.getNodeList()[1]->transferNode->nodeUuid, QStringLiteral("c"));
    EXPECT_EQ(notified, 1);

    client.onConnect = [](const QString&, const QString&) -> ComExeResult<QuaymoverNodeContext> {
        throw std::runtime_error("boom");
    };
    EXPECT_EQ(runTask(mgr.connectNode(QStringLiteral("http://127.0.0.9:1"), QString())).errorValue().message,
              QStringLiteral("连接失败"));
}

TEST_F(MgrFixture, IncomingConnectUpdatesOrAddsAndForcesRound)
{
    mgr.onNodeConnect(node(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016")));
    EXPECT_GE(notified, 1);
    ASSERT_TRUE(entry(QStringLiteral("b")));
    EXPECT_EQ(entry(QStringLiteral("b"))->lastSyncTimeMs, clock.nowMs());
    // Forced: syncs at once although the entry was made just now.
    EXPECT_TRUE(waitUntil([&] { return client.syncCalls.size() == 1 && notified == 2; })); // added, round over

    // The same record again: no listener, no round.
    mgr.onNodeConnect(node(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016")));
    QCoreApplication::processEvents();
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(client.syncCalls.size(), 1);

    mgr.onNodeConnect(node(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016"), QStringLiteral("书房")));
    EXPECT_EQ(entry(QStringLiteral("b"))->transferNode->nodeName, QStringLiteral("书房"));
    EXPECT_TRUE(waitUntil([&] { return client.syncCalls.size() == 2; }));
}

TEST_F(MgrFixture, AddressReplacedOnlyForOfflinePeers)
{
    addPeer(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016"));
    addPeer(QStringLiteral("c"), QStringLiteral("http://127.0.0.4:51016"));
    const auto report = contextOf({ node(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51020")) });

    entry(QStringLiteral("b"))->syncFailCount = 1;
    EXPECT_FALSE(mgr.mergeContext(QStringLiteral("c"), report));
    EXPECT_EQ(entry(QStringLiteral("b"))->transferNode->nodeAddress, QStringLiteral("http://127.0.0.3:51016"));

    entry(QStringLiteral("b"))->syncFailCount = 2;
    notified = 0;
    // The replacement alone is not a change.
    EXPECT_FALSE(mgr.mergeContext(QStringLiteral("c"), report));
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(entry(QStringLiteral("b"))->transferNode->nodeAddress, QStringLiteral("http://127.0.0.3:51020"));
}

TEST_F(MgrFixture, SenderSyncBringsOfflinePeerBackAndUpdatesIt)
{
    addPeer(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016"));
    entry(QStringLiteral("b"))->syncFailCount = 3;
    EXPECT_TRUE(mgr.mergeContext(QStringLiteral("b"),
                                 contextOf({ node(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016")) })));
    EXPECT_EQ(entry(QStringLiteral("b"))->syncFailCount, 0);
    EXPECT_TRUE(mgr.mergeContext(QStringLiteral("b"), contextOf({ node(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016"), QStringLiteral("n")) })));
    EXPECT_FALSE(mgr.mergeContext(QStringLiteral("b"), contextOf({ node(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016"), QStringLiteral("n")) })));
}

TEST_F(MgrFixture, SyncRulesAndFailureCounting)
{
    addPeer(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016"));
    const auto b = entry(QStringLiteral("b"));
    const qint64 made = b->lastSyncTimeMs;

    clock.set(made + 4999);
    auto early = runTask(mgr.syncNodeListContext(b, false));
    EXPECT_EQ(early.errorValue().message, QStringLiteral("请求太频繁"));
    EXPECT_TRUE(client.syncCalls.isEmpty());

    clock.set(made + 5000);
    client.onSync = [](const TransferNode&) {
        return ComExeResult<QuaymoverNodeContext>::error(CommonError::make(-1, QStringLiteral("请求返回超时")));
    };
    EXPECT_FALSE(runTask(mgr.syncNodeListContext(b, false)).isSuccess());
    EXPECT_EQ(b->syncFailCount, 1);
    EXPECT_EQ(b->lastSyncTimeMs, made + 5000);
    EXPECT_FALSE(runTask(mgr.syncNodeListContext(b, true)).isSuccess()); // forced ignores the 5000 ms
    EXPECT_TRUE(b->isOffline());

    client.onSync = [](const TransferNode&) { return ComExeResult<QuaymoverNodeContext>::ok({}); };
    EXPECT_TRUE(runTask(mgr.syncNodeListContext(b, true)).isSuccess());
    EXPECT_EQ(b->syncFailCount, 0);

    b->transferNode->canRecv = false;
    EXPECT_EQ(runTask(mgr.syncNodeListContext(b, true)).errorValue().message, QStringLiteral("对方无法接收请求"));
    EXPECT_EQ(client.syncCalls.size(), 3);
}

TEST_F(MgrFixture, RoundVisitsPeersInOrderPastAFailingPeer)
{
    addPeer(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016"));
    addPeer(QStringLiteral("c"), QStringLiteral("http://127.0.0.4:51016"));
    addPeer(QStringLiteral("d"), QStringLiteral("http://127.0.0.5:51016"));
    entry(QStringLiteral("c"))->transferNode->canRecv = false;
    notified = 0;
    runTask(mgr.sendSyncReq(true));
    EXPECT_EQ(client.syncCalls, (QStringList { QStringLiteral("b"), QStringLiteral("d") }));
    EXPECT_EQ(notified, 1);

    // "b" answers something that is not an envelope: it fails, goes
    // offline after its second failure, and "d" is still synced each round.
    client.syncCalls.clear();
    client.onSync = [](const TransferNode& n) -> ComExeResult<QuaymoverNodeContext> {
        if (n.nodeUuid == QLatin1String("b"))
            return ComExeResult<QuaymoverNodeContext>::error(
                CommonError::make(-1, QStringLiteral("发送失败")));
        return ComExeResult<QuaymoverNodeContext>::ok({});
    };
    for (int round = 0; round < 2; ++round)
        runTask(mgr.sendSyncReq(true));
    EXPECT_EQ(client.syncCalls,
        (QStringList { QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("b"), QStringLiteral("d") }));
    EXPECT_TRUE(entry(QStringLiteral("b"))->isOffline());
    EXPECT_FALSE(entry(QStringLiteral("d"))->isOffline());
}

// The sync round is started and not awaited; a manager that goes while a
// peer is still answering must not be touched when the answer comes.
TEST(TransferNodeMgrLifetime, DestroyedWhileARoundWaits)
{
    FakeClock clock;
    FakeNodeClient client;
    client.syncDelay = std::chrono::milliseconds(50);
    auto self = std::make_shared<TransferNode>(
        node(QStringLiteral("self"), QStringLiteral("http://127.0.0.2:51016")));
    auto mgr = std::make_unique<TransferNodeMgr>(client, clock, [self] { return self; });
    mgr->initContext();
    mgr->onNodeConnect(node(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016")));
    ASSERT_TRUE(waitUntil([&] { return client.syncCalls.size() == 1; }));
    mgr.reset();
    QTest::qWait(150); // the peer answers; under ASan a use after free would abort here
    EXPECT_EQ(client.syncCalls.size(), 1);
}

// Syncs could add any number of peers: 20 requests of 4,000 fake peers grew
// a node to 80,001 entries and 240 MB.
TEST_F(MgrFixture, NodeListIsBounded)
{
    const auto fakes = [](int from, int count) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (int i = from; i < from + count; ++i)
            list.push_back(node(QStringLiteral("fake%1").arg(i),
                QStringLiteral("http://10.9.%1.%2:51016").arg(i / 250).arg(i % 250))
                               .toJson());
        nlohmann::ordered_json context;
        context["nodeList"] = list;
        return QuaymoverNodeContext::fromJson(context, 0);
    };
    const auto first = fakes(0, 1500);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nodeList.size(), QuaymoverNodeContext::kMaxNodes);
    for (int request = 0; request < 3; ++request)
        mgr.mergeContext(QStringLiteral("attacker"), *fakes(request * 1000, 1000));
    EXPECT_EQ(mgr.nodeContext().nodeList.size(), QuaymoverNodeContext::kMaxNodes);

    // A real device that connects while every fake is still online waits;
    // once fakes have gone offline it takes one's place.
    mgr.onNodeConnect(node(QStringLiteral("real"), QStringLiteral("http://127.0.0.3:51016")));
    EXPECT_FALSE(entry(QStringLiteral("real")));
    entry(QStringLiteral("fake7"))->syncFailCount = TransferNodeWrap::kOfflineFailCount;
    mgr.onNodeConnect(node(QStringLiteral("real"), QStringLiteral("http://127.0.0.3:51016")));
    EXPECT_TRUE(entry(QStringLiteral("real")));
    EXPECT_FALSE(entry(QStringLiteral("fake7")));
    EXPECT_EQ(mgr.nodeContext().nodeList.size(), QuaymoverNodeContext::kMaxNodes);
}
