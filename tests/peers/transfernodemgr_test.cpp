/*
 * Drives TransferNodeMgr through the ways it learns of peers: outgoing connects, incoming ones,
 * pushed lists and sync rounds. A fake client answers for the other nodes and records the calls,
 * and a fake clock decides when a peer is due; tests set these, call the manager, then read its
 * list, the recorded calls and the number of change signals. Labels and forgotten nodes live in
 * the preferences file, which some tests open again under a second manager to act out a restart.
 * The fail count ties much of this together: syncs raise or clear it, and it decides whether a
 * peer's address or place may be taken over.
 */
#include "core/sharepreferenceutils.h"
#include "peers/transfernodemgr.h"

#include "tests/support/fakenodeclient.h"
#include "tests/support/testutils.h"

#include <QTest>

#include <stdexcept>

namespace {
// The braces take the name before the address, the reverse of this helper's parameters; both are
// strings, so a swap would still compile.
TransferNode node(const QString& uuid, const QString& address, const QString& name = {})
{
    return TransferNode { name, address, true, true, uuid, QStringLiteral("linux"), QStringLiteral("linux") };
}

QuaymoverNodeContext contextOf(std::initializer_list<TransferNode> nodes)
{
    QuaymoverNodeContext context;
    for (const TransferNode& n : nodes) {
        // The node is copied into the record that a new wrap brings along, so a test that edits
        // the manager's entries does not alter the list it passed in or the node it was made from.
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
    QTemporaryDir dir;
    SharePreferenceUtils prefs { dir.filePath(QStringLiteral("prefs.json")) };
    std::shared_ptr<TransferNode> self
        = std::make_shared<TransferNode>(node(QStringLiteral("self"), QStringLiteral("http://127.0.0.2:51016")));
    // Declared after the client, clock, prefs and self it is built from, so it is destroyed before
    // them. The getter returns the shared record itself, which lets a test change the node's own
    // address later on.
    TransferNodeMgr mgr { client, clock, prefs, [this] { return self; } };
    // Signals counted since the last reset; tests set it to 0 after their preparations so that
    // only the step under test is measured.
    int notified = 0;

    void SetUp() override
    {
        QObject::connect(&mgr, &TransferNodeMgr::nodeListChanged, [this] { ++notified; });
        mgr.initContext();
        // Cleared last, so that a signal raised by initContext() does not count towards a test.
        notified = 0;
    }
    // Hands out the manager's own wrap and not a copy: tests write syncFailCount or canRecv
    // through it to put a peer in the state they need. The own entry is searched too, and an
    // unknown uuid gives null, which callers must rule out before they dereference it.
    std::shared_ptr<TransferNodeWrap> entry(const QString& uuid)
    {
        for (const auto& wrap : mgr.nodeContext().nodeList) {
            if (wrap->transferNode->nodeUuid == uuid)
                return wrap;
        }
        return nullptr;
    }
    // The empty sender uuid matches no node, so the record is taken as hearsay and not as the
    // peer's own word. Tests that compare syncCalls exactly rely on this starting no sync round,
    // unlike onNodeConnect().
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
    // A second call must find the own entry and not add another.
    mgr.initContext();
    EXPECT_EQ(mgr.nodeContext().nodeList.size(), 1);
    // Changed on self alone and read back through the list, which holds only if the entry shares
    // the record instead of a copy made at init.
    self->nodeAddress = QStringLiteral("http://127.0.0.2:51017");
    EXPECT_EQ(mgr.nodeContext().nodeList[0]->transferNode->nodeAddress, QStringLiteral("http://127.0.0.2:51017"));
    // The list for callers leaves out the own entry, so it is empty while the context holds one.
    EXPECT_TRUE(mgr.getNodeList().isEmpty());
}

// The address alone decides: the node's own one, or one that a listed peer already has, is turned
// down before the client is called, as the empty connectCalls at the end shows.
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
        // The messages are Chinese and need fromUtf8(); the addresses are plain ASCII, for which
        // fromLatin1() will do.
        EXPECT_EQ(result.errorValue().message, QString::fromUtf8(c.message));
        EXPECT_EQ(result.errorValue().code, -1);
    }
    // Also for a peer shown offline.
    entry(QStringLiteral("b"))->syncFailCount = 5;
    EXPECT_EQ(runTask(mgr.connectNode(QStringLiteral("http://127.0.0.3:51016"), QString())).errorValue().message,
              QStringLiteral("已存在"));
    EXPECT_TRUE(client.connectCalls.isEmpty());
}

// Three outcomes in turn: an error from the client is passed on with its code and message, a list
// is merged with a single signal, and an exception ends as an error result instead of escaping
// from the task.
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
    // The context's three entries are the own one, b and c. getNodeList() skips the first, so b
    // and c stand at 0 and 1, in the order of the answer.
    EXPECT_EQ(mgr.getNodeList()[0]->transferNode->nodeUuid, QStringLiteral("b"));
    EXPECT_EQ(mgr.getNodeList()[1]->transferNode->nodeUuid, QStringLiteral("c"));
    EXPECT_EQ(notified, 1);

    // The return type has to be spelled out: a lambda that only throws would be deduced to return
    // void.
    client.onConnect = [](const QString&, const QString&) -> ComExeResult<QuaymoverNodeContext> {
        throw std::runtime_error("boom");
    };
    // This address is neither the own one nor a listed one, so the call gets past the early
    // refusals and reaches the client that throws.
    EXPECT_EQ(runTask(mgr.connectNode(QStringLiteral("http://127.0.0.9:1"), QString())).errorValue().message,
              QStringLiteral("连接失败"));
}

TEST_F(MgrFixture, IncomingConnectUpdatesOrAddsAndForcesRound)
{
    mgr.onNodeConnect(node(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016")));
    // Not an exact count, because the round this connect starts raises a signal of its own; the
    // wait below settles the total at two.
    EXPECT_GE(notified, 1);
    ASSERT_TRUE(entry(QStringLiteral("b")));
    EXPECT_EQ(entry(QStringLiteral("b"))->lastSyncTimeMs, clock.nowMs());
    // Forced: syncs at once although the entry was made just now.
    EXPECT_TRUE(waitUntil([&] { return client.syncCalls.size() == 1 && notified == 2; })); // added, round over

    // The same record again: no listener, no round.
    mgr.onNodeConnect(node(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016")));
    // Lets whatever the call may have queued run first; otherwise the counts could look unchanged
    // with a round still pending.
    QCoreApplication::processEvents();
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(client.syncCalls.size(), 1);

    mgr.onNodeConnect(node(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016"), QStringLiteral("书房")));
    // The name alone differs, which is enough to update the entry in place and to start another
    // round.
    EXPECT_EQ(entry(QStringLiteral("b"))->transferNode->nodeName, QStringLiteral("书房"));
    EXPECT_TRUE(waitUntil([&] { return client.syncCalls.size() == 2; }));
}

TEST_F(MgrFixture, AddressReplacedOnlyForOfflinePeers)
{
    addPeer(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016"));
    addPeer(QStringLiteral("c"), QStringLiteral("http://127.0.0.4:51016"));
    // c reports b under port 51020 while the entry says 51016. The sender is not b, so this is one
    // peer's word about another.
    const auto report = contextOf({ node(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51020")) });

    // One failure is still short of offline, so b keeps the address it has.
    entry(QStringLiteral("b"))->syncFailCount = 1;
    EXPECT_FALSE(mgr.mergeContext(QStringLiteral("c"), report));
    EXPECT_EQ(entry(QStringLiteral("b"))->transferNode->nodeAddress, QStringLiteral("http://127.0.0.3:51016"));

    // The second failure makes b offline, and the same report that was ignored above now moves it
    // to port 51020.
    entry(QStringLiteral("b"))->syncFailCount = 2;
    notified = 0;
    // The replacement alone is not a change.
    EXPECT_FALSE(mgr.mergeContext(QStringLiteral("c"), report));
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(entry(QStringLiteral("b"))->transferNode->nodeAddress, QStringLiteral("http://127.0.0.3:51020"));
}

// Sender and record have the same uuid, so here b speaks for itself, and hearing from it is enough
// to clear its failures.
TEST_F(MgrFixture, SenderSyncBringsOfflinePeerBackAndUpdatesIt)
{
    addPeer(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016"));
    entry(QStringLiteral("b"))->syncFailCount = 3;
    // The record equals the stored one; that b comes back online is the whole change, and it is
    // enough for true.
    EXPECT_TRUE(mgr.mergeContext(QStringLiteral("b"),
                                 contextOf({ node(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016")) })));
    EXPECT_EQ(entry(QStringLiteral("b"))->syncFailCount, 0);
    // With b online again only the name differs. That counts as a change once, and the same list
    // sent a second time returns false.
    EXPECT_TRUE(mgr.mergeContext(QStringLiteral("b"), contextOf({ node(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016"), QStringLiteral("n")) })));
    EXPECT_FALSE(mgr.mergeContext(QStringLiteral("b"), contextOf({ node(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016"), QStringLiteral("n")) })));
}

TEST_F(MgrFixture, SyncRulesAndFailureCounting)
{
    addPeer(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016"));
    const auto b = entry(QStringLiteral("b"));
    // A new entry is stamped with its time of creation, so the waiting period already runs before
    // the first sync.
    const qint64 made = b->lastSyncTimeMs;

    // The bound is exact: 4999 ms after the stamp the sync is refused without a request, at 5000
    // ms it goes through.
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
    // A failed try moves the stamp too, so an unreachable peer has to wait out the period again
    // before an unforced sync.
    EXPECT_EQ(b->lastSyncTimeMs, made + 5000);
    EXPECT_FALSE(runTask(mgr.syncNodeListContext(b, true)).isSuccess()); // forced ignores the 5000 ms
    // The clock has not moved since the first failure; the forced try adds the second, 1 + 1 = 2,
    // and that makes the peer offline.
    EXPECT_TRUE(b->isOffline());

    client.onSync = [](const TransferNode&) { return ComExeResult<QuaymoverNodeContext>::ok({}); };
    EXPECT_TRUE(runTask(mgr.syncNodeListContext(b, true)).isSuccess());
    // One success wipes the count instead of lowering it, so only failures in a row lead to
    // offline.
    EXPECT_EQ(b->syncFailCount, 0);

    // Force lifts the waiting period and not this rule: a peer that cannot receive is refused
    // either way.
    b->transferNode->canRecv = false;
    EXPECT_EQ(runTask(mgr.syncNodeListContext(b, true)).errorValue().message, QStringLiteral("对方无法接收请求"));
    // The three that reached the client are the failed unforced try, the failed forced one and the
    // success. The early call and the one without canRecv were turned down before it.
    EXPECT_EQ(client.syncCalls.size(), 3);
}

TEST_F(MgrFixture, RoundVisitsPeersInOrderPastAFailingPeer)
{
    addPeer(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016"));
    addPeer(QStringLiteral("c"), QStringLiteral("http://127.0.0.4:51016"));
    addPeer(QStringLiteral("d"), QStringLiteral("http://127.0.0.5:51016"));
    // Puts the failing peer between two good ones, so that d is reached only if the round carries
    // on after c.
    entry(QStringLiteral("c"))->transferNode->canRecv = false;
    notified = 0;
    runTask(mgr.sendSyncReq(true));
    // c is refused before the client is called and leaves no trace here; b before d is the order
    // in which they were added.
    EXPECT_EQ(client.syncCalls, (QStringList { QStringLiteral("b"), QStringLiteral("d") }));
    // One signal for the whole round, not one for each peer.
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
    // Two rounds give b its two failures. Both are forced, as the clock stands still and an
    // unforced second round would come too soon.
    for (int round = 0; round < 2; ++round)
        runTask(mgr.sendSyncReq(true));
    // Two calls in each round: b's error does not keep d from its turn, and c is still passed
    // over.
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
    // Holds back each answer, which opens a gap between the recorded call and its reply for the
    // manager to be destroyed in.
    client.syncDelay = std::chrono::milliseconds(50);
    auto self = std::make_shared<TransferNode>(
        node(QStringLiteral("self"), QStringLiteral("http://127.0.0.2:51016")));
    QTemporaryDir dir;
    SharePreferenceUtils prefs(dir.filePath(QStringLiteral("prefs.json")));
    // Held by pointer, not taken from the fixture, so that it can go in the middle of the test
    // while client, clock and prefs live on.
    auto mgr = std::make_unique<TransferNodeMgr>(client, clock, prefs, [self] { return self; });
    mgr->initContext();
    mgr->onNodeConnect(node(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016")));
    // The call is recorded but its answer is still 50 ms away, so the reset below falls into that
    // gap.
    ASSERT_TRUE(waitUntil([&] { return client.syncCalls.size() == 1; }));
    mgr.reset();
    // Three times the delay, and qWait() keeps the event loop running, so the answer does arrive
    // after the manager has gone.
    QTest::qWait(150); // the peer answers; under ASan a use after free would abort here
    EXPECT_EQ(client.syncCalls.size(), 1);
}

// Syncs could add any number of peers: 20 requests of 4,000 fake peers grew
// a node to 80,001 entries and 240 MB.
TEST_F(MgrFixture, NodeListIsBounded)
{
    // Splitting i by 250 keeps both parts within an octet and the addresses distinct: 1499 / 250 =
    // 5 and 1499 % 250 = 249 give 10.9.5.249. The list goes through JSON because fromJson() has a
    // cap of its own, which contextOf() would bypass.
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
    // More than one list may hold: parsing cuts it down to the limit and does not reject it as a
    // whole.
    const auto first = fakes(0, 1500);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nodeList.size(), QuaymoverNodeContext::kMaxNodes);
    // The ranges 0-999, 1000-1999 and 2000-2999 share no uuid, so 3000 distinct nodes are offered
    // and the merged list has to stop at the limit by itself. The own entry is part of the size
    // checked here.
    for (int request = 0; request < 3; ++request)
        mgr.mergeContext(QStringLiteral("attacker"), *fakes(request * 1000, 1000));
    EXPECT_EQ(mgr.nodeContext().nodeList.size(), QuaymoverNodeContext::kMaxNodes);

    // A real device that connects while every fake is still online waits;
    // once fakes have gone offline it takes one's place.
    mgr.onNodeConnect(node(QStringLiteral("real"), QStringLiteral("http://127.0.0.3:51016")));
    EXPECT_FALSE(entry(QStringLiteral("real")));
    // fake7 came early in the first list and so has a place. Writing the limit into its count
    // makes it offline without a sync.
    entry(QStringLiteral("fake7"))->syncFailCount = TransferNodeWrap::kOfflineFailCount;
    mgr.onNodeConnect(node(QStringLiteral("real"), QStringLiteral("http://127.0.0.3:51016")));
    EXPECT_TRUE(entry(QStringLiteral("real")));
    EXPECT_FALSE(entry(QStringLiteral("fake7")));
    // One out and one in: the newcomer replaces a single entry, and the list stays exactly full.
    EXPECT_EQ(mgr.nodeContext().nodeList.size(), QuaymoverNodeContext::kMaxNodes);
}

TEST_F(MgrFixture, NodesFromAPushedListAreMarkedWithThePeerUntilTheyConnect)
{
    const QString b = QStringLiteral("http://127.0.0.3:51016");
    const QString c = QStringLiteral("http://127.0.0.4:51016");
    // b connects in person, which is why its entry carries no mark when its list arrives next.
    mgr.onNodeConnect(node(QStringLiteral("b"), b));
    // b's list names b itself and c. The sender's own record stays unmarked, while c is known only
    // through b and is marked with its uuid.
    EXPECT_TRUE(mgr.mergeContext(
        QStringLiteral("b"), contextOf({ node(QStringLiteral("b"), b), node(QStringLiteral("c"), c) })));
    EXPECT_EQ(entry(QStringLiteral("b"))->foundVia, QString());
    EXPECT_EQ(entry(QStringLiteral("c"))->foundVia, QStringLiteral("b"));

    // Its own pushes are no connect; its connect is.
    mgr.mergeContext(QStringLiteral("c"), contextOf({ node(QStringLiteral("c"), c) }));
    EXPECT_EQ(entry(QStringLiteral("c"))->foundVia, QStringLiteral("b"));
    notified = 0;
    // The record is the same as the stored one, and repeating a connect like that raised no signal
    // in an earlier test; here the cleared mark is itself a change that must be announced.
    mgr.onNodeConnect(node(QStringLiteral("c"), c));
    EXPECT_EQ(entry(QStringLiteral("c"))->foundVia, QString());
    EXPECT_GE(notified, 1) << "the mark goes from the row";

    // A node pushing its list before we knew it is its own word, not its.
    mgr.mergeContext(QStringLiteral("d"),
        contextOf({ node(QStringLiteral("d"), QStringLiteral("http://127.0.0.5:51016")) }));
    EXPECT_EQ(entry(QStringLiteral("d"))->foundVia, QString());
}

// The node that answered a connect is the one at the called address, else
// the list's first entry, where a node lists itself; the rest came through it.
TEST_F(MgrFixture, ConnectMarksTheRestOfTheAnswerAsFoundThroughTheNodeThatAnswered)
{
    // The second row shows that a match on the address wins over the position, since y comes
    // second and still counts as the one that answered. In the third, "localhost" equals neither
    // address as text, so the first entry, y, is taken.
    const struct
    {
        const char* called;
        const char* first;
        const char* second;
        const char* answering;
    } cases[] = {
        { "http://127.0.0.3:51016", "x", "y", "x" },
        { "http://127.0.0.4:51016", "x", "y", "y" },
        { "http://localhost:51016", "y", "x", "y" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.called);
        QTemporaryDir caseDir;
        SharePreferenceUtils casePrefs(caseDir.filePath(QStringLiteral("prefs.json")));
        // The fixture's manager would not do here: after the first row it lists both addresses,
        // and the second connect would be refused as already existing.
        TransferNodeMgr fresh { client, clock, casePrefs, [this] { return self; } };
        fresh.initContext();
        const QHash<QString, QString> addresses { { QStringLiteral("x"),
                                                      QStringLiteral("http://127.0.0.3:51016") },
            { QStringLiteral("y"), QStringLiteral("http://127.0.0.4:51016") } };
        const QString first = QString::fromLatin1(c.first);
        const QString second = QString::fromLatin1(c.second);
        // Captures this row's strings by reference, so it may be called only within the row; the
        // next one replaces it before it connects.
        client.onConnect = [&](const QString&, const QString&) {
            return ComExeResult<QuaymoverNodeContext>::ok(
                contextOf({ node(first, addresses[first]), node(second, addresses[second]) }));
        };
        ASSERT_TRUE(runTask(fresh.connectNode(QString::fromLatin1(c.called), QString())).isSuccess());
        const QString answering = QString::fromLatin1(c.answering);
        const QString other = answering == first ? second : first;
        // Stops here if either node is missing, because the checks below dereference both results.
        ASSERT_TRUE(fresh.findPeer(answering) && fresh.findPeer(other));
        EXPECT_EQ(fresh.findPeer(answering)->foundVia, QString());
        EXPECT_EQ(fresh.findPeer(other)->foundVia, answering);
    }
}

TEST_F(MgrFixture, ForgottenNodeStaysAwayUntilItConnects)
{
    const QString b = QStringLiteral("http://127.0.0.3:51016");
    const QString c = QStringLiteral("http://127.0.0.4:51016");
    // Brings c in through b's list and then forgets it. This works only while c is not forgotten
    // yet, since otherwise b's list could not add it.
    const auto forget = [&] {
        mgr.onNodeConnect(node(QStringLiteral("b"), b));
        mgr.mergeContext(
            QStringLiteral("b"), contextOf({ node(QStringLiteral("b"), b), node(QStringLiteral("c"), c) }));
        ASSERT_TRUE(entry(QStringLiteral("c")));
        // Reset after the preparation, so that the single signal checked below is the one from
        // forgetNode().
        notified = 0;
        mgr.forgetNode(QStringLiteral("c"));
        ASSERT_FALSE(entry(QStringLiteral("c")));
        EXPECT_EQ(notified, 1);
        EXPECT_TRUE(mgr.isForgotten(QStringLiteral("c")));
    };
    forget();
    // Neither a peer that still lists it, nor its own pushes (with what
    // they list), nor a restart over the same store bring it back.
    EXPECT_FALSE(mgr.mergeContext(
        QStringLiteral("b"), contextOf({ node(QStringLiteral("b"), b), node(QStringLiteral("c"), c) })));
    EXPECT_FALSE(mgr.mergeContext(QStringLiteral("c"),
        contextOf({ node(QStringLiteral("c"), c),
            node(QStringLiteral("d"), QStringLiteral("http://127.0.0.5:51016")) })));
    EXPECT_FALSE(entry(QStringLiteral("c")));
    EXPECT_FALSE(entry(QStringLiteral("d")));
    // Reads the file anew instead of sharing prefs, so the second manager can know of the
    // forgotten node only if forgetNode() had it written.
    SharePreferenceUtils reread(prefs.filePath());
    TransferNodeMgr restarted { client, clock, reread, [this] { return self; } };
    restarted.initContext();
    restarted.mergeContext(
        QStringLiteral("b"), contextOf({ node(QStringLiteral("b"), b), node(QStringLiteral("c"), c) }));
    // b comes in from the very same list, which shows that the merge took effect and that c was
    // left out on purpose.
    EXPECT_TRUE(restarted.findPeer(QStringLiteral("b")));
    EXPECT_FALSE(restarted.findPeer(QStringLiteral("c")));

    const std::pair<const char*, std::function<void()>> waysBack[] = {
        { "it connects to us", [&] { mgr.onNodeConnect(node(QStringLiteral("c"), c)); } },
        { "the user connects it",
            [&] {
                client.onConnect = [&](const QString&, const QString&) {
                    return ComExeResult<QuaymoverNodeContext>::ok(
                        contextOf({ node(QStringLiteral("c"), c) }));
                };
                // c's address is free again, as forgetting removed the entry; were it still
                // listed, this connect would be refused as already existing.
                ASSERT_TRUE(runTask(mgr.connectNode(c, QString())).isSuccess());
            } },
    };
    for (const auto& [way, connect] : waysBack) {
        SCOPED_TRACE(way);
        // On the first pass c is still forgotten from above, and forget() would fail at its first
        // check. It is run again only once a way back has restored c.
        if (entry(QStringLiteral("c")))
            forget();
        connect();
        ASSERT_TRUE(entry(QStringLiteral("c")));
        EXPECT_FALSE(mgr.isForgotten(QStringLiteral("c")));
        // Opened from the file again: a mark left there would make c forgotten once more at the
        // next start.
        SharePreferenceUtils stored(prefs.filePath());
        EXPECT_FALSE(PeerPrefs(stored).isForgotten(QStringLiteral("c"))) << "nor in the store";
    }
}

TEST_F(MgrFixture, ARoundUnderWaySkipsANodeForgottenMeanwhile)
{
    addPeer(QStringLiteral("b"), QStringLiteral("http://127.0.0.3:51016"));
    addPeer(QStringLiteral("c"), QStringLiteral("http://127.0.0.4:51016"));
    // Keeps b's answer back long enough for c to be forgotten while the round is suspended.
    client.syncDelay = std::chrono::milliseconds(20);
    QCoro::Task<> round = mgr.sendSyncReq(true); // runs up to b's answer
    ASSERT_TRUE(waitUntil([&] { return client.syncCalls.size() == 1; }));
    // c was in the list when the round began, but its turn has not come yet.
    mgr.forgetNode(QStringLiteral("c"));
    // The round has to be over before the calls are compared; until b answers the list would hold
    // only b in any case, and the check would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return round.isReady(); }));
    EXPECT_EQ(client.syncCalls, QStringList { QStringLiteral("b") });
}

TEST_F(MgrFixture, LabelIsShownKeptAndNeverSent)
{
    const QString b = QStringLiteral("http://127.0.0.3:51016");
    mgr.onNodeConnect(node(QStringLiteral("b"), b, QStringLiteral("书房")));
    notified = 0;
    // The blanks at both ends are there to be trimmed, as the next check shows.
    mgr.setNodeLabel(QStringLiteral("b"), QStringLiteral(" 老王的电脑 "));
    EXPECT_EQ(entry(QStringLiteral("b"))->getNodeName(), QStringLiteral("老王的电脑"));
    EXPECT_EQ(notified, 1);
    // This text is what goes out to other nodes, so the label must not turn up in it, not even in
    // place of the name.
    EXPECT_FALSE(QString::fromUtf8(mgr.getNodeListContextText()).contains(QStringLiteral("老王")));

    // Read back from the file, the label meets the node again however it comes.
    SharePreferenceUtils reread(prefs.filePath());
    TransferNodeMgr restarted { client, clock, reread, [this] { return self; } };
    restarted.initContext();
    // b is reported by x here and does not connect itself; the label still applies because it is
    // stored under b's uuid.
    restarted.mergeContext(
        QStringLiteral("x"), contextOf({ node(QStringLiteral("b"), b, QStringLiteral("书房")) }));
    EXPECT_EQ(restarted.findPeer(QStringLiteral("b"))->getNodeName(), QStringLiteral("老王的电脑"));

    // Empty, blank or the node's own name give the node its own name back.
    for (const QString& label : { QString(), QStringLiteral("  "), QStringLiteral("书房") }) {
        // Sets a real label first in each pass, so that there is something for the next call to
        // clear.
        mgr.setNodeLabel(QStringLiteral("b"), QStringLiteral("别名"));
        mgr.setNodeLabel(QStringLiteral("b"), label);
        // The label itself has to be empty; getNodeName() could not tell a cleared label from one
        // that equals the node's own name.
        EXPECT_EQ(entry(QStringLiteral("b"))->label, QString()) << label.toStdString();
        SharePreferenceUtils stored(prefs.filePath());
        EXPECT_EQ(PeerPrefs(stored).label(QStringLiteral("b")), QString()) << label.toStdString();
    }
}
