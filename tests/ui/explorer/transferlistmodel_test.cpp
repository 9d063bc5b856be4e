/*
 * Checks how transfers become rows of a list, with their text, progress, speed, time left and the
 * actions offered. Items belong to one manager per peer, all reached through `mgrs`; a test
 * changes an item or the clock, calls refresh() on the model and then reads the row through its
 * roles. Most tests move a HandItem from state to state by hand, while the folder tests run
 * downloads and uploads on a scripted client. Time comes from a clock that the tests advance
 * themselves, so speeds and durations can be compared exactly.
 */
#include "files/folderdownloaditem.h"
#include "files/folderuploaditem.h"
#include "files/nodequaymovermgr.h"
#include "files/nodequaymovermgrs.h"
#include "files/quaymoveritem.h"
#include "tests/ui/explorer/explorerfixture.h"
#include "ui/explorer/transferlistmodel.h"
#include "ui/explorer/transferrate.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
using Kind = TransferListModel::RowKind;
using Action = TransferListModel::Action;

// An item the test moves through states by hand.
class HandItem : public QuaymoverItem
{
public:
    using QuaymoverItem::fail;
    using QuaymoverItem::QuaymoverItem;
    using QuaymoverItem::setLocalPath;
    using QuaymoverItem::setProgress;
    using QuaymoverItem::setState;
};

// The order of the members matters: the managers are built from the environment and the client,
// and the model from the managers, and they are destroyed the other way round.
struct TransferListFixture : ::testing::Test
{
    FilesTestEnv env;
    ScriptedTransferClient client;
    // The function names this device's own node; its id differs from the peers' ids used in the
    // tests.
    NodeQuaymoverMgrs mgrs { { client, env.fileMgr, env.saveDirMgr, env.clock }, [] {
                                TransferNode own;
                                own.nodeUuid = QStringLiteral("own");
                                return own;
                            } };
    TransferListModel model { mgrs, env.clock };

    // Puts a new item into the manager of the given peer. The row shows the last part of the local
    // path as its name, but no file is written there.
    std::shared_ptr<HandItem> add(const QString& name, QString peer = QStringLiteral("peer"))
    {
        TransferNode node;
        node.nodeUuid = std::move(peer);
        NodeQuaymoverMgr& mgr = mgrs.getTransferMgr(node);
        auto item = std::make_shared<HandItem>(mgr, env.clock.nowMs());
        item->setLocalPath(env.dir.path() + QLatin1Char('/') + name);
        mgr.addItem(item);
        // Gives each item a start time of its own. Newest-first order could not be tested with two
        // items from the same millisecond.
        env.clock.advance(1);
        return item;
    }
    // Meant for roles that hold text; a role without a value reads as an empty string.
    QString at(int row, int role) const { return model.data(model.index(row), role).toString(); }
};

TEST(TransferRate, MovingAverageOverTheWindowAndTimeLeft)
{
    TransferRate rate(1000);
    EXPECT_FALSE(rate.bytesPerSecond()) << "no time has passed";
    // The first sample already averages from the start.
    rate.sample(3000, 2'000'000);
    // The rate starts at time 1000, so 2,000,000 bytes by time 3000 took two seconds.
    EXPECT_DOUBLE_EQ(*rate.bytesPerSecond(), 1'000'000);
    EXPECT_EQ(*rate.secondsLeft(3'000'000), 3);
    EXPECT_EQ(*rate.secondsLeft(2'500'001), 3) << "rounded up";
    EXPECT_EQ(*rate.secondsLeft(0), 0);
    // A negative count of bytes left gives no value, while zero bytes left, just above, gives 0
    // seconds.
    EXPECT_FALSE(rate.secondsLeft(-1)) << "unknown length";
    // Fast for the first seconds, then stalled: once the fast part is out
    // of the window, the speed says so.
    for (qint64 t = 4000; t < 3000 + TransferRate::kWindowMs; t += 1000)
        rate.sample(t, 2'000'000);
    EXPECT_GT(*rate.bytesPerSecond(), 0) << "the window still reaches back to the fast part";
    // The window now begins at 3000, when all 2,000,000 bytes were already there, so nothing moved
    // inside it. One step earlier it still began before 3000.
    rate.sample(3000 + TransferRate::kWindowMs, 2'000'000);
    EXPECT_DOUBLE_EQ(*rate.bytesPerSecond(), 0);
    EXPECT_FALSE(rate.secondsLeft(1)) << "no end in sight at 0 B/s";
    // Back to 500 KB/s: within a window the average follows.
    qint64 bytes = 2'000'000;
    // A sample takes the running total, not the bytes since the last one. Two full windows at
    // 500,000 bytes per second leave no trace of the stall in the average.
    for (qint64 t = 3000 + TransferRate::kWindowMs + 1000; t <= 3000 + 3 * TransferRate::kWindowMs; t += 1000)
        rate.sample(t, bytes += 500'000);
    EXPECT_DOUBLE_EQ(*rate.bytesPerSecond(), 500'000);
    // A count that starts over is no negative speed; a clock that went
    // back is ignored.
    rate.sample(3000 + 3 * TransferRate::kWindowMs + 1000, 0);
    EXPECT_GE(*rate.bytesPerSecond(), 0);
    // Time 10 lies before the start of the rate itself, so it can only come from a clock that was
    // set back.
    rate.sample(10, 5);
    EXPECT_GE(*rate.bytesPerSecond(), 0);
}

TEST_F(TransferListFixture, EachStateShowsItsCellReasonAndCommands)
{
    struct Case
    {
        QuaymoverState state;
        // Used for QS_ERROR alone, where it decides between Failed, Cancelled and Paused; the
        // other states leave it at None.
        TransferFailure failure;
        Kind kind;
        QString cell;
        QString detail;
        QList<Action> actions;
    };
    // Lists are compared with their order, so this is also the order in which the actions must be
    // offered.
    const QList<Action> fileDone { Action::Open, Action::SaveAs, Action::CopyToClipboard, Action::OpenFolder,
        Action::Delete };
    const QList<Action> again { Action::Retry, Action::Remove };
    using F = TransferFailure;
    // One error state gives three kinds of row. A plain failure and a cancel offer Retry, a pause
    // offers Resume instead, and a failure of kind Other shows no reason.
    const Case cases[] = {
        { QuaymoverState::QS_NONE, F::None, Kind::Waiting, "等待下载...", "", { Action::Cancel } },
        { QuaymoverState::QS_DOWNLOADING, F::None, Kind::Running, "40%", "", { Action::Cancel } },
        { QuaymoverState::QS_DOWNLOADED, F::None, Kind::Finished, "", "", fileDone },
        { QuaymoverState::QS_RECVED, F::None, Kind::Finished, "", "", fileDone },
        { QuaymoverState::QS_ERROR, F::Other, Kind::Failed, "下载失败", "", again },
        { QuaymoverState::QS_ERROR, F::NoResponse, Kind::Failed, "下载失败", "对方无响应", again },
        { QuaymoverState::QS_ERROR, F::PeerOffline, Kind::Failed, "下载失败", "对方已离线", again },
        { QuaymoverState::QS_ERROR, F::NoSpace, Kind::Failed, "下载失败", "磁盘空间不足", again },
        { QuaymoverState::QS_ERROR, F::Changed, Kind::Failed, "下载失败", "文件在对方已更改", again },
        { QuaymoverState::QS_ERROR, F::Refused, Kind::Failed, "下载失败", "对方拒绝：不行", again },
        { QuaymoverState::QS_ERROR, F::Cancelled, Kind::Cancelled, "已取消", "", again },
        { QuaymoverState::QS_ERROR, F::Paused, Kind::Paused, "已暂停", "",
            { Action::Resume, Action::Remove } },
        { QuaymoverState::QS_UPLOADING, F::None, Kind::Running, "40%", "", { Action::Cancel } },
        { QuaymoverState::QS_UPLOADED, F::None, Kind::Finished, "", "", fileDone },
        { QuaymoverState::QS_RECVING, F::None, Kind::Other, "", "", {} },
    };
    for (const Case& c : cases) {
        auto item = add(QStringLiteral("a.bin"));
        // 4 of 10 is the "40%" expected for the running rows; the rows in other states must not
        // show it.
        item->setProgress(4, 10);
        // Only a refusal carries the peer's own words: "不行" comes back as "对方拒绝：不行". The other
        // reasons have fixed texts.
        if (c.state == QuaymoverState::QS_ERROR)
            item->fail(c.failure, c.failure == F::Refused ? QStringLiteral("不行") : QString());
        else
            item->setState(c.state);
        model.refresh();
        SCOPED_TRACE(toString(c.state).toStdString() + " " + std::to_string(int(c.failure)));
        ASSERT_EQ(model.rowCount(), 1);
        EXPECT_EQ(at(0, Qt::DisplayRole), QStringLiteral("a.bin"));
        EXPECT_EQ(TransferListModel::RowKind(model.data(model.index(0), TransferListModel::KindRole).toInt()),
            c.kind);
        EXPECT_EQ(at(0, TransferListModel::CellRole), c.cell);
        // Running and finished rows tell speed and time: another test's.
        if (c.kind != Kind::Running && c.kind != Kind::Finished)
            EXPECT_EQ(at(0, TransferListModel::DetailRole), c.detail);
        EXPECT_EQ(TransferListModel::actionsAt(model.index(0)), c.actions);
        // Removed so that the next case has one row again, and it is row 0.
        item->owner().removeItem(item);
    }
    const QStringList texts { TransferListModel::actionText(Action::Open),
        TransferListModel::actionText(Action::SaveAs), TransferListModel::actionText(Action::CopyToClipboard),
        TransferListModel::actionText(Action::OpenFolder), TransferListModel::actionText(Action::Delete),
        TransferListModel::actionText(Action::Resume) };
    EXPECT_EQ(texts,
        (QStringList { QStringLiteral("打开"), QStringLiteral("另存为"), QStringLiteral("复制到剪切板"),
            QStringLiteral("打开目录"), QStringLiteral("删除文件"), QStringLiteral("继续") }));
}

TEST_F(TransferListFixture, UnknownOrZeroTotalShowsZeroPercentWithoutTimeLeft)
{
    // -1 and 0 must look alike: no share can be worked out from either, so the row stays at 0%.
    for (const qint64 total : { qint64(-1), qint64(0) }) {
        auto item = add(QStringLiteral("stream.bin"));
        item->setState(QuaymoverState::QS_DOWNLOADING);
        // The clock moves after the download has started, so 4,000,000 bytes in 2000 ms make the
        // 2,000,000 bytes per second expected below.
        env.clock.advance(2000);
        item->setProgress(4'000'000, total);
        model.refresh();
        SCOPED_TRACE(total);
        EXPECT_EQ(at(0, TransferListModel::CellRole), QStringLiteral("0%"));
        EXPECT_EQ(model.data(model.index(0), TransferListModel::FractionRole).toDouble(), 0.0);
        // The speed is known even so; only the time left is not.
        EXPECT_EQ(at(0, TransferListModel::DetailRole), TransferListModel::speedText(2'000'000));
        item->owner().removeItem(item);
    }
}

TEST_F(TransferListFixture, RunningRowShowsSpeedAndTimeLeftFinishedRowItsSizeAndDuration)
{
    auto item = add(QStringLiteral("movie.mp4"));
    model.refresh();
    EXPECT_EQ(at(0, TransferListModel::DetailRole), QString()) << "waiting";
    // Time spent waiting. It must count neither for the speed now nor for the duration at the end.
    env.clock.advance(5000);
    item->setState(QuaymoverState::QS_DOWNLOADING);
    env.clock.advance(2000);
    item->setProgress(2'000'000, 10'000'000);
    model.refresh();
    EXPECT_EQ(at(0, TransferListModel::CellRole), QStringLiteral("20%"));
    EXPECT_DOUBLE_EQ(model.data(model.index(0), TransferListModel::FractionRole).toDouble(), 0.2);
    // 1 MB/s since it started (not since it was listed), 8 MB to go.
    EXPECT_EQ(at(0, TransferListModel::DetailRole),
        TransferListModel::speedText(1'000'000) + QStringLiteral("  ·  剩余 8 秒"));

    env.clock.advance(1000);
    item->setProgress(5'000'000, 10'000'000);
    model.refresh();
    // 5,000,000 bytes in the 3 seconds since the start; the other 5,000,000 at that speed take 3
    // seconds more.
    EXPECT_EQ(at(0, TransferListModel::DetailRole),
        TransferListModel::speedText(5'000'000 / 3.0) + QStringLiteral("  ·  剩余 3 秒"));

    // Nothing moves: short of the stall time the average still shows, then
    // no speed and no time left at all, until bytes move again.
    env.clock.advance(TransferRate::kStallMs - 1);
    model.refresh();
    EXPECT_TRUE(at(0, TransferListModel::DetailRole).contains(QStringLiteral("剩余")));
    env.clock.advance(1);
    model.refresh();
    EXPECT_EQ(at(0, TransferListModel::DetailRole), QStringLiteral("—"));
    env.clock.advance(1000);
    item->setProgress(6'000'000, 10'000'000);
    model.refresh();
    EXPECT_TRUE(at(0, TransferListModel::DetailRole).contains(QStringLiteral("剩余")));

    // 2048 bytes, far from the 10,000,000 that the progress reports, so the "2.0  KB" below can
    // only come from the file.
    writeFile(item->localPath(), QByteArray(2048, 'x'));
    // Since the start of the download this adds up to 2000 + 1000 + kStallMs + 1000 + 62,500 ms.
    // The expected duration therefore depends on kStallMs, and the half second left over is
    // dropped, not rounded up.
    env.clock.advance(62'500);
    item->setProgress(10'000'000, 10'000'000);
    item->setState(QuaymoverState::QS_DOWNLOADED);
    model.refresh();
    // The file on disk gives the size; 69.5 s from start to end.
    EXPECT_EQ(at(0, TransferListModel::DetailRole), QStringLiteral("2.0  KB  ·  用时 1 分 9 秒"));
}

TEST(TransferListModelTexts, Durations)
{
    // Values are cut off, not rounded: 59,999 ms is still 59 seconds. Less than a second has a
    // text of its own, and from an hour on the seconds are left out, so 7,260,000 ms reads as 2
    // hours and 1 minute.
    const std::pair<qint64, QString> cases[] = {
        { 0, QStringLiteral("不到 1 秒") },
        { 999, QStringLiteral("不到 1 秒") },
        { 59'999, QStringLiteral("59 秒") },
        { 60'000, QStringLiteral("1 分 0 秒") },
        { 3'599'000, QStringLiteral("59 分 59 秒") },
        { 7'260'000, QStringLiteral("2 小时 1 分") },
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(TransferListModel::durationText(ms), text) << ms;
}

TEST_F(TransferListFixture, NewestFirstAcrossPeersAndOnlyChangedRowsAreReported)
{
    auto first = add(QStringLiteral("one"), QStringLiteral("peer-a"));
    auto second = add(QStringLiteral("two"), QStringLiteral("peer-b"));
    // Both are put into a final state, so that nothing about them changes by itself between two
    // refreshes.
    first->setState(QuaymoverState::QS_ERROR);
    second->setState(QuaymoverState::QS_ERROR);
    model.refresh();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(at(0, Qt::DisplayRole), QStringLiteral("two"));

    // The spies start after the first refresh, so the two rows it added are not in their counts.
    QSignalSpy changed(&model, &TransferListModel::dataChanged);
    QSignalSpy reset(&model, &TransferListModel::modelReset);
    QSignalSpy inserted(&model, &TransferListModel::rowsInserted);
    QSignalSpy removed(&model, &TransferListModel::rowsRemoved);
    model.refresh();
    EXPECT_EQ(changed.size(), 0) << "an idle list repaints nothing";

    // Goes to the same peer as the oldest item, yet belongs above the row of the other peer: the
    // order follows time and not the manager.
    auto third = add(QStringLiteral("three"), QStringLiteral("peer-a"));
    model.refresh();
    ASSERT_EQ(inserted.size(), 1);
    // The arguments of the signal are parent, first row and last row, so number 1 is the first
    // row.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0) << "the newest goes on top";
    first->owner().deleteFileItem(first);
    model.refresh();
    ASSERT_EQ(removed.size(), 1);
    // The rows were three, two, one from the top, so "one" leaves from row 2.
    EXPECT_EQ(removed.at(0).at(1).toInt(), 2);
    // Rows come and go one at a time. A reset would make an attached view lose its selection.
    EXPECT_EQ(reset.size(), 0);
    third->setState(QuaymoverState::QS_DOWNLOADING);
    model.refresh();
    ASSERT_EQ(changed.size(), 1);
    // The first argument is the top left cell of the change. It is row 0, for "three", and the row
    // of "two" is not reported.
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(model.itemAt(1), second);
}
}

TEST_F(TransferListFixture, AFolderRowCountsItsFilesAndOffersCancelThenRetry)
{
    // What the client answers for this folder: two files of 2 bytes each, 4 in all.
    client.listings = { { QStringLiteral("sd:/pics"),
        { FileItem { FileUri(QStringLiteral("sd:/pics/a.jpg")), false, 2 },
            FileItem { FileUri(QStringLiteral("sd:/pics/b.jpg")), false, 2 } } } };
    client.hold = true;
    TransferNode node;
    node.nodeUuid = QStringLiteral("peer");
    NodeQuaymoverMgr& mgr = mgrs.getTransferMgr(node);
    const auto item = mgr.downloadFolders({ FileItem { FileUri(QStringLiteral("sd:/pics")), true } })[0];
    // Makes a new index for each use, since a refresh may change the rows and an old index should
    // not be kept across it.
    const auto row = [&] { return model.index(0); };
    // The number of files is known only after the folder has been listed, which happens in the
    // event loop.
    ASSERT_TRUE(waitUntil([&] { return item->fileCount() == 2; }));
    model.refresh();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(at(0, Qt::DisplayRole), QStringLiteral("pics"));
    EXPECT_TRUE(model.data(row(), TransferListModel::FolderRole).toBool());
    // The held file stops at half, 1 of its 2 bytes, which is 1 of the 4 bytes in the folder.
    EXPECT_EQ(at(0, TransferListModel::CellRole), QStringLiteral("25%"))
        << "half of the first of two equal files";
    // Only the beginning is compared, because speed and time left may follow while the folder is
    // running. After the cancel the count stands alone.
    EXPECT_TRUE(at(0, TransferListModel::DetailRole).startsWith(QStringLiteral("0/2 个文件")));
    EXPECT_EQ(TransferListModel::actionsAt(row()), QList<Action> { Action::Cancel });

    item->cancel();
    ASSERT_TRUE(waitUntil([&] { return isFinalState(item->state()); }));
    model.refresh();
    EXPECT_EQ(at(0, TransferListModel::CellRole), QStringLiteral("已取消"));
    EXPECT_EQ(at(0, TransferListModel::DetailRole), QStringLiteral("0/2 个文件"));
    EXPECT_EQ(TransferListModel::actionsAt(row()), (QList<Action> { Action::Retry, Action::Remove }));

    // Must come before the retry, or the new attempt would be held like the first.
    client.hold = false;
    mgr.retry(item);
    ASSERT_TRUE(waitUntil([&] { return item->state() == QuaymoverState::QS_DOWNLOADED; }));
    model.refresh();
    EXPECT_TRUE(at(0, TransferListModel::DetailRole).startsWith(QStringLiteral("2 个文件")));
    // A finished folder offers one action, where a finished file offers five.
    EXPECT_EQ(TransferListModel::actionsAt(row()), QList<Action> { Action::OpenFolder });
    // a.jpg is there twice, once for the attempt that was cancelled and once for the retry. b.jpg
    // had not been started before the cancel.
    EXPECT_EQ(client.downloadsStarted, (QStringList { "a.jpg", "a.jpg", "b.jpg" }))
        << "the retry starts over with the file that was cut off";
}

TEST_F(TransferListFixture, FoldersSentTogetherWaitTheirTurn)
{
    client.hold = true;
    for (const char* name : { "one", "two" })
        writeFile(env.dir.filePath(QString::fromLatin1(name) + QStringLiteral("/f.txt")), "x");
    TransferNode node;
    node.nodeUuid = QStringLiteral("peer");
    // The items come back in the order of the paths, so items[1] is the folder "two", which has to
    // wait.
    const auto items = mgrs.getTransferMgr(node).uploadFolders(
        { env.dir.filePath(QStringLiteral("one")), env.dir.filePath(QStringLiteral("two")) },
        QStringLiteral("sd:"));
    // Read right after the call, without waiting for anything, so the first folder is still being
    // read and the second has not begun.
    model.refresh();
    ASSERT_EQ(model.rowCount(), 2);
    // Both items are made without moving the clock, so the test looks up which row is which and
    // does not rely on the order. With two rows, 1 - second is the other one.
    const int second = model.itemAt(0) == items[1] ? 0 : 1;
    EXPECT_EQ(at(second, TransferListModel::CellRole), QStringLiteral("等待上传..."));
    EXPECT_EQ(at(1 - second, TransferListModel::DetailRole), QStringLiteral("正在读取文件夹..."));
    for (const auto& item : items)
        item->cancel();
    client.hold = false;
    // One folder was cancelled while active and the other while waiting; both have to reach a
    // final state before the test ends.
    EXPECT_TRUE(
        waitUntil([&] { return isFinalState(items[0]->state()) && isFinalState(items[1]->state()); }));
}
