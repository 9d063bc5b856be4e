/*
 * Exercises the manager of the shared clipboard text: storing edits, loading them again, asking
 * peers for a newer text and reacting to a peer's push. Every manager made by the fixture uses the
 * same file and settings, so a second one behaves like the program after a restart. The fake clock
 * dates the local edits, which decides whether the local text or a peer's wins. The fetch callback
 * answers from a table and records whom it was asked about, so tests can check the contacts as
 * well as the text. The write throttle and the fetch delay run in real time, so those tests have
 * to wait.
 */
#include "clipboard/shareclipboardmgr.h"
#include "core/sharepreferenceutils.h"
#include "peers/transfernodemgr.h"

#include "tests/support/fakenodeclient.h"
#include "tests/support/testutils.h"

#include <QFile>
#include <QTest>

#include <qcoro/qcorotimer.h>

namespace {
// Shared by the manager and `stored()`, which must decrypt what the manager wrote.
const QString kStorageKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// Members are created from top to bottom and destroyed in reverse. `mgr` has to stay last, since
// it is built from the folder, clock, node manager and settings, and its fetch callback uses
// `answers`, `asked` and `fetchDelayMs`.
struct ClipFixture : ::testing::Test
{
    QTemporaryDir dir;
    FakeClock clock;
    FakeNodeClient client;
    std::shared_ptr<TransferNode> self = std::make_shared<TransferNode>();
    SharePreferenceUtils prefs { dir.filePath(QStringLiteral("settings.json")) };
    TransferNodeMgr nodeMgr { client, clock, prefs, [this] { return self; } };
    QHash<QString, HttpResult<ShareContentBean>> answers; // by peer uuid
    // Ids in the order they were asked. Tests clear it just before the step they look at.
    QStringList asked;
    int fetchDelayMs = 0; // answers come at once unless set
    std::unique_ptr<ShareClipBoardMgr> mgr = make();

    // Builds another manager over the same file and settings. In `mgr = make()` the old manager is
    // destroyed only after the new one exists; a test that needs the old one gone first calls
    // `mgr.reset()`.
    std::unique_ptr<ShareClipBoardMgr> make()
    {
        return std::make_unique<ShareClipBoardMgr>(dir.filePath(QStringLiteral("sharecontent")),
            DataProtectUtils(kStorageKey), clock, nodeMgr, prefs,
            [this](TransferNode node) -> QCoro::Task<HttpResult<ShareContentBean>> {
                // Recorded before the delay. A QCoro task starts running when it is called, so a
                // test sees the request while its answer is still on the way.
                asked.append(node.nodeUuid);
                // Without a delay the coroutine never suspends, and the result is ready when the
                // call returns. The peer push test relies on this, as it checks the text without
                // waiting.
                if (fetchDelayMs > 0)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(fetchDelayMs));
                // A peer with no prepared answer fails with code -1, so a table row lists only the
                // peers that matter to it.
                co_return answers.value(node.nodeUuid,
                                        HttpResult<ShareContentBean> { -1, QString(), QStringLiteral("未知错误"), {} });
            });
    }
    // Makes b, c and d known as peers, in that order. The sync test expects them to be asked in
    // this order and the earlier one to win a tie.
    void SetUp() override
    {
        self->nodeUuid = QStringLiteral("self");
        nodeMgr.initContext();
        QuaymoverNodeContext peers;
        for (const char* uuid : { "b", "c", "d" }) {
            auto wrap = std::make_shared<TransferNodeWrap>();
            wrap->transferNode->nodeUuid = QString::fromLatin1(uuid);
            peers.nodeList.append(wrap);
        }
        nodeMgr.mergeContext(QString(), peers);
    }
    // Reads the file itself instead of asking the manager, so it shows what has really reached the
    // disk. No value means the file could not be opened.
    std::optional<ShareContentBean> stored() const
    {
        QFile file(dir.filePath(QStringLiteral("sharecontent")));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QString plain = DataProtectUtils(kStorageKey).decryptText(QString::fromLatin1(file.readAll()));
        // The last argument turns parse exceptions off, so text that is not JSON gives a discarded
        // value instead of ending the test with a throw.
        return ShareContentBean::fromJson(nlohmann::ordered_json::parse(plain.toStdString(), nullptr, false));
    }
    static HttpResult<ShareContentBean> answer(const char* text, qint64 time)
    {
        return { 200, QStringLiteral("200"), QString(), ShareContentBean { QString::fromUtf8(text), time } };
    }
};
}

TEST_F(ClipFixture, EditsAreStoredEncryptedAndThrottled)
{
    mgr->init();
    mgr->onUpdate(QStringLiteral("第一行\n"));
    ASSERT_TRUE(stored());
    EXPECT_EQ(*stored(), (ShareContentBean { QStringLiteral("第一行\n"), clock.nowMs() })); // written at once

    clock.advance(10);
    mgr->onUpdate(QStringLiteral("second"));
    // Two edits fall into the same pause and end in one write. Only the last text counts, so
    // `second` need not ever appear in the file.
    mgr->onUpdate(QStringLiteral("third"));
    EXPECT_EQ(stored()->content, QStringLiteral("第一行\n")); // held back by the one-second throttle
    EXPECT_TRUE(waitUntil([&] { return stored() && stored()->content == QLatin1String("third"); }, 3000));

    // The same text again changes nothing.
    const qint64 time = mgr->shareContent().lastModifyTimeMs;
    // Moves the clock on so that a wrongly refreshed time would differ from the remembered one.
    clock.advance(5000);
    mgr->onUpdate(QStringLiteral("third"));
    EXPECT_EQ(mgr->shareContent().lastModifyTimeMs, time);

    // A second manager on the same file has to come up with the text and its original time, not
    // the time of loading.
    auto again = make();
    again->init();
    EXPECT_EQ(again->shareContent(), (ShareContentBean { QStringLiteral("third"), time }));
}

TEST_F(ClipFixture, UnreadableFileStartsEmpty)
{
    QFile file(dir.filePath(QStringLiteral("sharecontent")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Plain text cannot be decrypted with the key. Loading must then give an empty record and not
    // fail.
    file.write("not a cipher text");
    file.close();
    mgr->init();
    EXPECT_EQ(mgr->shareContent(), ShareContentBean());
}

TEST_F(ClipFixture, SyncTakesNewestAtLeastAsNewAsLocal)
{
    const struct
    {
        const char* name;
        qint64 local;
        // Peers left out of a row answer with an error. The row `errors_skipped` has a record
        // dated 999, far newer than the local 100, but its code 10000 is no success and so the
        // record is ignored.
        QList<std::pair<const char*, HttpResult<ShareContentBean>>> peers;
        bool replaced;
        const char* expected;
    } cases[] = {
        { "equal_time_replaces", 100, { { "b", answer("peer", 100) } }, true, "peer" },
        { "older_keeps_local", 100, { { "b", answer("peer", 99) } }, false, "local" },
        { "tie_earlier_peer_wins", 100, { { "c", answer("from c", 200) }, { "d", answer("from d", 200) } }, true, "from c" },
        { "newest_wins", 100, { { "b", answer("b", 150) }, { "d", answer("d", 300) } }, true, "d" },
        { "errors_skipped", 100, { { "b", HttpResult<ShareContentBean> { 10000, "10000", "密码错误", ShareContentBean { "x", 999 } } } }, false, "local" },
        { "nobody_answers", 100, {}, false, "local" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        for (const auto& [uuid, result] : c.peers)
            answers.insert(QString::fromLatin1(uuid), result);
        mgr = make();
        // Set before the edit, because an edit takes its time from the clock at that moment.
        clock.set(c.local);
        mgr->onUpdate(QStringLiteral("local"));
        asked.clear();
        EXPECT_EQ(runTask(mgr->syncShareContent()), c.replaced);
        EXPECT_EQ(mgr->shareContent().content, QString::fromUtf8(c.expected));
        // All three are asked in every row; a good answer from b does not end the round, since d
        // may hold a newer one.
        EXPECT_EQ(asked, (QStringList { QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d") }));
        if (c.replaced) {
            // The taken text has to be on disk when the sync returns, although `local` was saved
            // only a moment before.
            EXPECT_EQ(stored()->content, QString::fromUtf8(c.expected));
        }
    }
}

TEST_F(ClipFixture, SuccessWithoutRecordEndsSyncWithError)
{
    answers.insert(QStringLiteral("b"), HttpResult<ShareContentBean> { 200, QStringLiteral("200"), QString(), {} });
    mgr->onUpdate(QStringLiteral("local"));
    // Unlike an error code, which is passed over, a success code with no record ends the whole
    // sync with an exception. The local text must survive that.
    EXPECT_THROW(runTask(mgr->syncShareContent()), std::runtime_error);
    EXPECT_EQ(mgr->shareContent().content, QStringLiteral("local"));
}

// The write throttle waits a second between writes without being awaited by
// anyone; the manager may go meanwhile, and the edit still waiting is kept.
TEST_F(ClipFixture, DestroyedWhileTheWriteThrottleWaits)
{
    mgr->onUpdate(QStringLiteral("first"));
    mgr->onUpdate(QStringLiteral("second")); // pending: written after the pause
    // The destructor has to write the waiting text itself: no event loop runs between here and the
    // next check, so no timer could do it.
    mgr.reset();
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->content, QStringLiteral("second"));
    // Waits past the end of the pause, when whatever was waiting would wake up and find its
    // manager gone.
    QTest::qWait(ShareClipBoardMgr::kSaveThrottleMs + 200); // the pause ends; nothing is touched
    EXPECT_EQ(stored()->content, QStringLiteral("second"));
}

// A stored text newer than every peer's survives a sync that starts before
// anything else read the file.
TEST_F(ClipFixture, SyncLoadsTheStoredTextBeforeComparing)
{
    clock.set(5000);
    mgr->onUpdate(QStringLiteral("newer"));
    // Ends the first manager before the next is made, so the new one knows the text only through
    // the file.
    mgr.reset();
    QTest::qWait(50);
    mgr = make();
    answers.insert(QStringLiteral("b"), answer("older", 1000));
    // `init()` is not called on the new manager, so the sync has to load the file by itself. The
    // stored time 5000 then beats the peer's 1000.
    EXPECT_FALSE(runTask(mgr->syncShareContent()));
    EXPECT_EQ(mgr->shareContent().content, QStringLiteral("newer"));
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->content, QStringLiteral("newer"));
}

// A peer's push names the time of its text: only a newer one, with auto-sync
// on, makes this node ask that peer (and no other) and take its text.
TEST_F(ClipFixture, PeerPushWithANewerTimeFetchesFromThatPeerOnly)
{
    const struct
    {
        const char* name;
        bool autoSync;
        const char* peer;
        // Compared with the local time of 100, so 200 is newer, 100 is equal and 99 is older. An
        // equal time does not lead to a request here, whereas a full sync does take a text of
        // equal age.
        qint64 heard;
        bool asked;
    } cases[] = {
        { "newer_is_taken", true, "c", 200, true },
        { "equal_is_not_asked", true, "c", 100, false },
        { "older_is_not_asked", true, "c", 99, false },
        { "off_is_not_asked", false, "c", 200, false },
        { "unknown_peer_is_not_asked", true, "z", 200, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        answers.insert(QStringLiteral("c"), answer("from c", 200));
        mgr = make();
        mgr->setAutoSyncEnabled(c.autoSync);
        clock.set(100);
        mgr->onUpdate(QStringLiteral("local"));
        asked.clear();
        mgr->onPeerShareTime(QString::fromLatin1(c.peer), c.heard);
        // Checked straight after the push, with no waiting, because the fetch has no delay in this
        // test.
        EXPECT_EQ(asked, c.asked ? QStringList { QStringLiteral("c") } : QStringList());
        EXPECT_EQ(mgr->shareContent().content, c.asked ? QStringLiteral("from c") : QStringLiteral("local"));
        EXPECT_EQ(stored()->content, mgr->shareContent().content);
        // The current manager is still alive while another reads the settings, so the switch must
        // be saved when it is set and not on destruction.
        EXPECT_EQ(make()->autoSyncEnabled(), c.autoSync) << "the setting is kept";
    }
}

// While a peer is being asked, its next pushes ask nothing more, and an edit
// made here meanwhile is newer than the answer that then comes.
TEST_F(ClipFixture, AnAnswerOnItsWayIsNotAskedAgainAndLosesToALaterEdit)
{
    // Keeps the first request open long enough for a second push and a local edit to happen before
    // its answer.
    fetchDelayMs = 200;
    answers.insert(QStringLiteral("b"), answer("from b", 200));
    clock.set(100);
    mgr->onUpdate(QStringLiteral("local"));
    mgr->onPeerShareTime(QStringLiteral("b"), 200);
    mgr->onPeerShareTime(QStringLiteral("b"), 200);
    EXPECT_EQ(asked, QStringList { QStringLiteral("b") });
    // The answer is dated 200. It was newer than the local 100 when asked for, but the edit at 300
    // overtakes it, so times must be compared again on arrival.
    clock.set(300);
    mgr->onUpdate(QStringLiteral("typed meanwhile"));
    // Longer than the fetch delay, so the answer has come and been turned down by the time of the
    // check.
    QTest::qWait(fetchDelayMs + 100);
    EXPECT_EQ(mgr->shareContent().content, QStringLiteral("typed meanwhile"));

    // The answer came: the next newer push asks again.
    answers.insert(QStringLiteral("b"), answer("later from b", 400));
    mgr->onPeerShareTime(QStringLiteral("b"), 400);
    EXPECT_TRUE(waitUntil([&] { return mgr->shareContent().content == QStringLiteral("later from b"); }));
    // One request for the two early pushes and one for the last. The second shows that a finished
    // request no longer blocks its peer.
    EXPECT_EQ(asked.size(), 2);
}
