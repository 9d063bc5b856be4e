/*
 * Checks how peers are remembered, how the registry corrects their addresses, and which of them an
 * automatic connection run tries. A test fills the stored list with remember or the live node list
 * with listPeer, then runs startTryAutoConnect or saveNodeInfoList on the manager. It then
 * compares the addresses the fake client was asked to connect to, the calls the fake registry
 * recorded, and the list read back from the preferences file. Time comes from a fake clock, so
 * stored times can be compared exactly.
 */
#include "peers/autoconnectmgr.h"

#include "core/jsonutils.h"
#include "core/networkconnectivitymgr.h"
#include "core/sharepreferenceutils.h"
#include "peers/noderegistry.h"
#include "peers/transfernodemgr.h"
#include "platform/networkinterfaces.h"
#include "server/nodepwdmgr.h"
#include "server/selftransfernode.h"

#include "tests/support/fakenodeclient.h"
#include "tests/support/testutils.h"

#include <QSignalSpy>

#include <qcoro/qcorotimer.h>

namespace {
const QString kOwnUuid = QStringLiteral("0123456789abcdef0123456789abcdef");

// Answers from fields that a test sets beforehand and records each call. Recording comes before
// the delay, so a lookup still in progress is already counted.
class FakeRegistry : public NodeRegistry
{
public:
    bool configured = true;
    HttpResult<QList<GetNodeInfoListResItem>> lookupAnswer { 200, QStringLiteral("200"), QString(),
        QList<GetNodeInfoListResItem> {} };
    HttpResult<QString> updateAnswer { 200, QStringLiteral("200"), QString(), QString() };
    // Zero answers without suspending; a longer delay holds a run open so that a test can act in
    // the middle of it.
    std::chrono::milliseconds delay { 0 };
    QList<QStringList> lookups;
    QStringList updates; // "ip:port"

    bool isConfigured() const override { return configured; }
    QCoro::Task<HttpResult<QString>> updateNodeInfo(QString ip, qint64 port) override
    {
        updates.append(QStringLiteral("%1:%2").arg(ip).arg(port));
        co_return updateAnswer;
    }
    // The list is taken by value, so the coroutine owns it while suspended. The answer is read
    // only after the delay.
    QCoro::Task<HttpResult<QList<GetNodeInfoListResItem>>> getNodeInfoList(QStringList uuids) override
    {
        lookups.append(uuids);
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        co_return lookupAnswer;
    }
};

TransferNode peer(const QString& uuid, const QString& address)
{
    return TransferNode { QString(), address, true, true, uuid, QStringLiteral("linux"),
        QStringLiteral("linux") };
}

// Members are built from top to bottom and hold references to earlier ones, so their order must be
// kept. The manager under test comes last and is destroyed first.
struct AutoConnectFixture : ::testing::Test
{
    QTemporaryDir dir;
    FakeClock clock;
    FakeConnectivity connectivity;
    NetWorkConnectivityMgr connectivityMgr { connectivity, clock, {} };
    SharePreferenceUtils prefs { dir.filePath(QStringLiteral("shared_preferences.json")) };
    StaticNetworkInterfaces interfaces {
        { { QStringLiteral("lo9"), QHostAddress(QStringLiteral("127.0.10.92")) } }
    };
    SelfTransferNode selfNode { interfaces, connectivityMgr, prefs, kOwnUuid, QStringLiteral("书房") };
    FakeNodeClient client;
    // The lambda asks selfNode at each call, so the node manager sees its current state and not
    // the one at construction.
    TransferNodeMgr nodeMgr { client, clock, prefs, [this] { return selfNode.getSelfNode(); } };
    NodePwdMgr pwdMgr { prefs, clock, DataProtectUtils(QStringLiteral("wharfline.local.storage.key.v1.0")),
        [] { return kOwnUuid; } };
    FakeRegistry registry;
    AutoConnectMgr mgr { prefs, nodeMgr, selfNode, registry, pwdMgr, clock, kOwnUuid };

    void SetUp() override
    {
        // The node manager gets its context before the tested manager is set up on top of it. From
        // then on a change of the node list also saves the remembered peers.
        nodeMgr.initContext();
        mgr.init();
    }
    // Adds a peer by merging a context that holds just this node. The merge announces the change,
    // so it can also update the remembered list.
    void listPeer(const QString& uuid, const QString& address)
    {
        QuaymoverNodeContext context;
        auto wrap = std::make_shared<TransferNodeWrap>();
        *wrap->transferNode = peer(uuid, address);
        context.nodeList.append(wrap);
        nodeMgr.mergeContext(QString(), context);
    }
    // Writes the list straight to the preferences, not through the manager, which lets a test set
    // times and addresses that no save would produce.
    void remember(std::initializer_list<ACNodeInfoItem> items)
    {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const ACNodeInfoItem& item : items)
            list.push_back(item.toJson());
        prefs.setString(SettingsKeys::kAutoConnectNodeList, QString::fromStdString(list.dump()));
    }
    // Opens the file a second time, so the result is what reached the disk and not a value held by
    // prefs. Each stored entry must be readable, as the parsed items are used unchecked.
    QList<ACNodeInfoItem> stored()
    {
        SharePreferenceUtils reread(prefs.filePath());
        QList<ACNodeInfoItem> items;
        for (const auto& element :
            JsonUtils::parse(reread.getString(SettingsKeys::kAutoConnectNodeList).toStdString()))
            items.append(*ACNodeInfoItem::fromJson(element));
        return items;
    }
};
}

TEST_F(AutoConnectFixture, NodeListChangesAreRememberedOnlyWhenAPeerIsNewOrMoved)
{
    const qint64 firstSeen = clock.nowMs();
    listPeer(QStringLiteral("b"), QStringLiteral("http://127.0.0.5:51016")); // notifies, which saves
    QList<ACNodeInfoItem> items = stored();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].nodeAddress, QStringLiteral("http://127.0.0.5:51016"));
    EXPECT_EQ(items[0].lastUpdateTimeMs, firstSeen);

    // The same address again writes nothing: the stored text stays byte for byte.
    clock.advance(1000);
    const QString before = prefs.getString(SettingsKeys::kAutoConnectNodeList);
    runTask(mgr.saveNodeInfoList());
    // The time belongs to the address, not to the last look: a save one second later leaves it at
    // the first sighting.
    EXPECT_EQ(stored()[0].lastUpdateTimeMs, firstSeen);
    EXPECT_EQ(prefs.getString(SettingsKeys::kAutoConnectNodeList), before);

    // A move is stored with the time it was seen.
    nodeMgr.getNodeList()[0]->transferNode->nodeAddress = QStringLiteral("http://127.0.0.6:51016");
    // The address was changed in place, with no merge to announce it, so the save is started by
    // hand.
    runTask(mgr.saveNodeInfoList());
    items = stored();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].nodeAddress, QStringLiteral("http://127.0.0.6:51016"));
    EXPECT_EQ(items[0].lastUpdateTimeMs, firstSeen + 1000);
}

TEST_F(AutoConnectFixture, UnreadableStoredListStartsEmptyAndIsOverwritten)
{
    // The text is valid JSON, but nodeUuid is a number where a string is expected.
    prefs.setString(SettingsKeys::kAutoConnectNodeList, QStringLiteral("[{\"nodeUuid\":1}]"));
    // The capture must exist before the list is loaded, or the message naming the bad field would
    // be missed.
    LogCapture log;
    mgr.initNodeInfoListFromLocal();
    EXPECT_TRUE(mgr.nodeInfoList().isEmpty());
    EXPECT_TRUE(log.console.contains(QStringLiteral("nodeUuid")));
    listPeer(QStringLiteral("b"), QStringLiteral("http://127.0.0.5:51016"));
    ASSERT_EQ(stored().size(), 1);
}

TEST_F(AutoConnectFixture, RegistryRecordReplacesTheAddressOnlyWhenNotOlder)
{
    const qint64 seen = 1'700'000'000'000;
    struct Case
    {
        const char* name;
        qint64 recordTime;
        bool moved;
    };
    // A record is taken when its time is equal to or later than the remembered one; one
    // millisecond less keeps the old address.
    const Case cases[] = {
        { "newer", seen + 1, true },
        { "equal", seen, true },
        { "older", seen - 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case keeps the address moved by the previous one out of memory.
        // It is built before the list is written, so the run itself has to load the stored list.
        AutoConnectMgr fresh { prefs, nodeMgr, selfNode, registry, pwdMgr, clock, kOwnUuid };
        remember({ { QStringLiteral("b"), QStringLiteral("http://127.0.0.5:51016"), seen } });
        registry.lookupAnswer.data = QList<GetNodeInfoListResItem> { { QStringLiteral("b"),
            QStringLiteral("127.0.0.7"), 51020, c.recordTime } };
        client.connectCalls.clear();
        runTask(fresh.startTryAutoConnect());
        const QString expected
            = c.moved ? QStringLiteral("http://127.0.0.7:51020") : QStringLiteral("http://127.0.0.5:51016");
        // Exactly one address is tried: the new one replaces the old, it is not tried in addition.
        EXPECT_EQ(client.connectCalls, QStringList { expected });
        EXPECT_EQ(fresh.nodeInfoList()[0].nodeAddress, expected);
        // The move is made in memory; it reaches the store with the next save that finds a change.
        EXPECT_EQ(stored()[0].nodeAddress, QStringLiteral("http://127.0.0.5:51016"));
    }
}

TEST_F(AutoConnectFixture, RunSkipsItselfForgottenAndReachablePeersButRetriesOfflineOnes)
{
    // Each entry covers one outcome: itself, reachable, listed but offline, not listed at all, and
    // forgotten by the user. The time of 1 makes them older than a record stamped by the clock.
    remember({ { kOwnUuid, QStringLiteral("http://127.0.0.2:51016"), 1 },
        { QStringLiteral("online"), QStringLiteral("http://127.0.0.3:51016"), 1 },
        { QStringLiteral("offline"), QStringLiteral("http://127.0.0.4:51016"), 1 },
        { QStringLiteral("unlisted"), QStringLiteral("http://127.0.0.5:51016"), 1 },
        { QStringLiteral("forgotten"), QStringLiteral("http://127.0.0.6:51016"), 1 } });
    listPeer(QStringLiteral("online"), QStringLiteral("http://127.0.0.3:51016"));
    // The peer is listed at .40 but was remembered at .4, so listing it counts as a move.
    listPeer(QStringLiteral("offline"), QStringLiteral("http://127.0.0.40:51016"));
    listPeer(QStringLiteral("forgotten"), QStringLiteral("http://127.0.0.6:51016"));
    nodeMgr.forgetNode(QStringLiteral("forgotten"));
    for (const auto& wrap : nodeMgr.getNodeList()) {
        // Setting the fail count directly makes the peer offline without playing through failed
        // syncs.
        if (wrap->transferNode->nodeUuid == QStringLiteral("offline"))
            wrap->syncFailCount = TransferNodeWrap::kOfflineFailCount;
    }
    // The registry is down: the remembered addresses are still tried (the
    // offline peer's is the one it is listed with, so nothing new to try).
    registry.lookupAnswer = { -1, QString(), QStringLiteral("连接超时"), std::nullopt };
    runTask(mgr.startTryAutoConnect());
    ASSERT_EQ(registry.lookups.size(), 1);
    // All five are looked up, even the node itself and the forgotten one: the skipping happens
    // after the lookup.
    EXPECT_EQ(registry.lookups[0].size(), 5);
    EXPECT_EQ(client.connectCalls, QStringList { QStringLiteral("http://127.0.0.5:51016") });

    // The registry knows where the offline peer went.
    client.connectCalls.clear();
    // The record carries the current clock time, so it is not older than the entry and its address
    // .41 is taken.
    registry.lookupAnswer = { 200, QStringLiteral("200"), QString(),
        QList<GetNodeInfoListResItem> {
            { QStringLiteral("offline"), QStringLiteral("127.0.0.41"), 51016, clock.nowMs() } } };
    runTask(mgr.startTryAutoConnect());
    // The order counts, as the lists are compared item by item. The outer parentheses keep the
    // macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(client.connectCalls,
        (QStringList {
            QStringLiteral("http://127.0.0.41:51016"), QStringLiteral("http://127.0.0.5:51016") }));
}

TEST_F(AutoConnectFixture, PressingWhileARunIsInProgressDoesNothing)
{
    // The lookup takes 200 ms, which keeps the first run suspended while the next two calls are
    // made.
    registry.delay = std::chrono::milliseconds(200);
    QSignalSpy changes(&mgr, &AutoConnectMgr::autoConnectingChanged);
    mgr.startAutoConnect();
    // The flag is already set when the call returns, before the event loop runs again; this is
    // what lets the second press be ignored.
    EXPECT_TRUE(mgr.autoConnecting());
    mgr.startAutoConnect();
    runTask(mgr.startTryAutoConnect()); // returns at once while the first run waits
    ASSERT_TRUE(waitUntil([&] { return !mgr.autoConnecting(); }));
    // One lookup for three calls shows that the later two did not start a run or wait for one. It
    // is made although no peer is remembered.
    EXPECT_EQ(registry.lookups.size(), 1);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_TRUE(changes[0][0].toBool());
    EXPECT_FALSE(changes[1][0].toBool());
    // The first call uses up the flag, so the second one returns false.
    EXPECT_TRUE(mgr.takeFirstShowing());
    EXPECT_FALSE(mgr.takeFirstShowing());
}

TEST_F(AutoConnectFixture, ServerStartReportsTheAddressAndAFailureIsLogged)
{
    LogCapture log;
    registry.updateAnswer = { 10401, QStringLiteral("10401"), QStringLiteral("节点密钥不符"), std::nullopt };
    runTask(mgr.reqUpdateNodeInfo()); // not started: nothing is reported
    EXPECT_TRUE(registry.updates.isEmpty());
    selfNode.startServer();
    // Starting the server triggers the report by itself, with no call from the test, and it
    // arrives through the event loop.
    ASSERT_TRUE(waitUntil([&] { return registry.updates.size() == 1; }));
    EXPECT_EQ(registry.updates[0], selfNode.getServerAddress());
    // The call is recorded before its answer is handled, so the log line needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return log.console.contains(QStringLiteral("请求更新失败")); }));
}
