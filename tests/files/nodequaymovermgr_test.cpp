/*
 * Tests how files move to and from a peer: when transfers start, how many run together, how they
 * end, and what stays listed and stored. A scripted client takes the network's place; its hold and
 * fail switches let a test stop a transfer midway, look at the item's state, and then release,
 * fail or cancel it. The fixture wires that client to the managers and real folders in a temporary
 * directory, so results are checked both on the items and on disk. The history tests build new
 * managers over the same database file to act out a restart.
 */
#include "core/errorreporter.h"
#include "files/filecopyitem.h"
#include "files/fileerrors.h"
#include "files/filedownloaditem.h"
#include "files/filetransferclient.h"
#include "files/fileuploaditem.h"
#include "files/nodequaymovermgr.h"
#include "files/quaymoverrecvitem.h"
#include "files/transferhistory.h"
#include "tests/files/filestestenv.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <qcoro/qcorotimer.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {
// A peer whose transfers run until the test releases or cancels them.
// Downloads write their body the way the real client does: to the target
// only once complete.
class ScriptedTransferClient : public FileTransferClient
{
public:
    // Keeps transfers in run() while true. It is read on each turn, so clearing it releases those
    // already running.
    bool hold = false;
    // Read when a transfer ends and not when it starts, so it also decides transfers that are
    // being held.
    bool fail = false;
    int running = 0;
    // The peak since the client was made; it is not reset. Zero proves that no download or upload
    // ever reached the client.
    int maxRunning = 0;
    QStringList uploaded;
    // The names uploads took on the peer ("" for the file's own).
    QStringList uploadedAs;
    // The peer's folder as listed; no listing at all without.
    std::optional<QStringList> listing;

    QCoro::Task<HttpResult<QString>> downloadUri(TransferNode, FileUri uri, qint64, QString targetPath,
        CancelToken cancel, ProgressCallback onReceive) override
    {
        const bool ok = co_await run(cancel, onReceive);
        // A failed or cancelled download leaves the target as it was, which the tests about
        // keeping an old file depend on. The body names the uri, so a file written for the wrong
        // item is noticed.
        if (ok)
            writeFile(targetPath, "from peer: " + uri.uri().toUtf8());
        co_return result(ok);
    }

    QCoro::Task<HttpResult<QString>> uploadFileToUri(TransferNode, FileUri, QString filePath,
        QString remoteName, CancelToken cancel, ProgressCallback onSend) override
    {
        const bool ok = co_await run(cancel, onSend);
        // Path and remote name are added together, so equal indexes belong to the same upload.
        // Failed and cancelled uploads leave no entry.
        if (ok) {
            uploaded.append(filePath);
            uploadedAs.append(remoteName);
        }
        co_return result(ok);
    }

    QCoro::Task<ComExeResult<QList<FileItem>>> getFileList(TransferNode, FileUri uri) override
    {
        // No listing is a failed request, which is different from an empty list: the latter says
        // that the folder has no files.
        if (!listing)
            co_return ComExeResult<QList<FileItem>>::error(CommonErrors::invalidParams());
        QList<FileItem> entries;
        for (const QString& name : *listing)
            entries.append(FileItem { uri.child(name), false, 1, 0 });
        co_return ComExeResult<QList<FileItem>>::ok(entries);
    }

    // Answers at once without passing through run(), so it is neither held nor counted as running.
    QCoro::Task<HttpResult<QString>> newFolder(TransferNode, FileUri, QString) override
    {
        co_return result(!fail);
    }

private:
    // The common course of downloads and uploads. With hold off there is nothing to wait for, so
    // it finishes within the call that started it.
    QCoro::Task<bool> run(CancelToken cancel, ProgressCallback onProgress)
    {
        maxRunning = std::max(maxRunning, ++running);
        // Reported before the first suspension, so an item shows 50 percent as soon as its
        // transfer has been started.
        onProgress(5, 10);
        // Each turn gives the event loop 5 ms. The bound of 500 turns ends a transfer after about
        // 2.5 seconds even if a test forgets to release it.
        for (int turn = 0; turn < 500 && hold && !cancel.isCancelled(); ++turn)
            co_await QCoro::sleepFor(5ms);
        --running;
        // Cancelling wins even when hold was cleared in the same turn, so a cancelled transfer is
        // not reported as done.
        co_return !fail && !cancel.isCancelled();
    }
    HttpResult<QString> result(bool ok) const
    {
        // A cancelled transfer gets the same plain failure as any other, without an error kind.
        // Items that end as Cancelled must therefore know it from their own cancelling and not
        // from this result.
        return ok ? HttpResult<QString> { 200, QString(), QString(), QString() }
                  : HttpResult<QString> { -1, QString(), QStringLiteral("下载失败"), std::nullopt };
    }
};

struct TransferFixture
{
    FilesTestEnv env;
    ScriptedTransferClient client;
    // env and client are declared first because the managers are built from them. The function
    // supplies this device's own node.
    NodeQuaymoverMgrs mgrs { { client, env.fileMgr, env.saveDirMgr, env.clock }, [] {
                                TransferNode own;
                                own.nodeUuid = QStringLiteral("own");
                                return own;
                            } };
    // Refers into mgrs, so it is valid as long as the fixture. peerNode() is static and can be
    // used while members are still being initialized.
    NodeQuaymoverMgr& peer = mgrs.getTransferMgr(peerNode());
    // The path ends with a slash; tests append a file name to it directly.
    QString defaultFolder = env.saveDirMgr.getBySdId(SaveDirMgr::kDefaultSdId)->getPath();

    static TransferNode peerNode()
    {
        TransferNode node;
        node.nodeUuid = QStringLiteral("peer");
        node.nodeAddress = QStringLiteral("http://127.0.0.2:51016");
        return node;
    }
    static FileItem remote(const QString& uri) { return FileItem { FileUri(uri), false, 10, 0 }; }
    // A file of this device to send.
    QString localFile(const QString& name, const QByteArray& content)
    {
        const QString path = env.dir.path() + QLatin1Char('/') + name;
        writeFile(path, content);
        return path;
    }
};

// Errors count as final too, so callers check the exact state afterwards. An empty list is final
// at once.
bool allFinal(const QList<std::shared_ptr<QuaymoverItem>>& items)
{
    return std::all_of(
        items.begin(), items.end(), [](const auto& item) { return isFinalState(item->state()); });
}
}

TEST(TransferMgr, ListsNewestFirstAndReceivesOnly)
{
    TransferFixture f;
    // The fake clock stands at 100 for the received item and at 200 for the download, so newest
    // first puts the download ahead although it was made last.
    f.env.clock.set(100);
    auto received = std::make_shared<QuaymoverRecvItem>(f.mgrs.getMyNodeTransferMgr(), f.env.clock.nowMs());
    f.mgrs.getMyNodeTransferMgr().addItem(received);
    f.env.clock.set(200);
    const auto downloads
        = f.peer.getDownloadItems({ TransferFixture::remote(QStringLiteral("sd:/a.txt")) }, {});

    const auto all = f.mgrs.getAllTransferItems();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0], downloads[0]);
    EXPECT_EQ(all[1], received);
    // With true the list is narrowed to received items.
    EXPECT_EQ(f.mgrs.getAllTransferItems(true), (QList<std::shared_ptr<QuaymoverItem>> { received }));
    // Listed as soon as made, not started yet.
    EXPECT_EQ(downloads[0]->state(), QuaymoverState::QS_NONE);
    // Without a folder given, the item takes the default folder at the moment it is made.
    EXPECT_EQ(downloads[0]->targetFolder(), f.defaultFolder);
}

// A node that receives files for weeks keeps the newest items only; an
// item still being received is never unlisted.
TEST(TransferMgr, ReceivedItemsAreBoundedOldestFinishedFirst)
{
    TransferFixture f;
    NodeQuaymoverMgr& own = f.mgrs.getMyNodeTransferMgr();
    // Has the earliest time and is added first, so it would be the first to go if age alone
    // decided.
    auto receiving = std::make_shared<QuaymoverRecvItem>(own, 0);
    receiving->setReceiving(QStringLiteral("/tmp/in-flight"));
    own.addItem(receiving);
    // With the one in progress, the limit plus 501 items are added, so 501 finished ones have to
    // be dropped to get back to the limit.
    constexpr int kFinished = NodeQuaymoverMgr::kMaxListedItems + 500;
    std::shared_ptr<QuaymoverItem> newest;
    for (int i = 0; i < kFinished; ++i) {
        auto item = std::make_shared<QuaymoverRecvItem>(own, i);
        own.addItem(item);
        item->setReceived(QStringLiteral("/tmp/f%1").arg(i));
        newest = item;
    }
    EXPECT_EQ(own.items().size(), NodeQuaymoverMgr::kMaxListedItems);
    // addedCount() also includes items dropped since, so it goes on growing while the size stays
    // at the limit.
    EXPECT_EQ(own.addedCount(), kFinished + 1);
    // items() is in the order of adding, oldest first, unlike getAllTransferItems().
    EXPECT_EQ(own.items().first(), receiving);
    EXPECT_EQ(own.items().last(), newest);
}

TEST(TransferMgr, ManagerPerNodeKeepsTheLatestAddress)
{
    TransferFixture f;
    TransferNode moved = TransferFixture::peerNode();
    moved.nodeAddress = QStringLiteral("http://127.0.0.2:51017");
    // The node's uuid picks the manager, so a new address gives the same object. The lookup itself
    // stores the new address, which references taken earlier then see as well.
    EXPECT_EQ(&f.mgrs.getTransferMgr(moved), &f.peer);
    EXPECT_EQ(f.peer.transferNode().nodeAddress, moved.nodeAddress);
    EXPECT_NE(&f.mgrs.getMyNodeTransferMgr(), &f.peer);
}

TEST(TransferMgr, DownloadsRunTogetherAndReplaceTheOldFile)
{
    TransferFixture f;
    writeFile(f.defaultFolder + QStringLiteral("a.txt"), "old");
    int notified = 0;
    QObject::connect(&f.mgrs, &NodeQuaymoverMgrs::transferListChanged, [&] { ++notified; });
    f.client.hold = true;
    f.peer.downloadFiles({ TransferFixture::remote(QStringLiteral("sd:/a.txt")),
        TransferFixture::remote(QStringLiteral("sd:/dir/b.txt")) });
    // One signal for the whole batch of two, not one per file.
    EXPECT_EQ(notified, 1);
    const auto items = f.mgrs.getAllTransferItems();
    ASSERT_EQ(items.size(), 2);
    // Both are counted without the event loop having run, so downloadFiles starts them before it
    // returns.
    EXPECT_EQ(f.client.running, 2);
    EXPECT_EQ(items[0]->state(), QuaymoverState::QS_DOWNLOADING);
    EXPECT_EQ(items[0]->progressPercent(), 50);
    f.client.hold = false;
    ASSERT_TRUE(waitUntil([&] { return allFinal(items); }));
    for (const auto& item : items)
        EXPECT_EQ(item->state(), QuaymoverState::QS_DOWNLOADED);
    EXPECT_EQ(readFile(f.defaultFolder + QStringLiteral("a.txt")), "from peer: sd:/a.txt");
    // Only the last part of the uri names the local file: "sd:/dir/b.txt" arrives as b.txt,
    // without a dir folder.
    EXPECT_EQ(readFile(f.defaultFolder + QStringLiteral("b.txt")), "from peer: sd:/dir/b.txt");
}

TEST(TransferMgr, CancelEndsInErrorAndKeepsTheOldFile)
{
    TransferFixture f;
    writeFile(f.defaultFolder + QStringLiteral("a.txt"), "old");
    auto waiting = f.peer.getDownloadItems({ TransferFixture::remote(QStringLiteral("sd:/a.txt")) }, {})[0];
    waiting->cancel();
    // start() on an item cancelled beforehand has to return without asking the client. hold is
    // still off here, so a download that did run would replace the old file.
    runTask(waiting->start());
    EXPECT_EQ(waiting->failure(), TransferFailure::Cancelled) << "cancelled before its turn: it never runs";
    auto item = f.peer.getDownloadItems({ TransferFixture::remote(QStringLiteral("sd:/a.txt")) }, {})[0];
    f.client.hold = true;
    bool done = false;
    // The lambda captures nothing and takes what it needs as parameters, because these live in the
    // coroutine's frame while the lambda object itself is gone after this statement. The item is
    // kept alive by the copied pointer.
    [](std::shared_ptr<FileDownloadItem> running, bool& finished) -> QCoro::Task<> {
        co_await running->start();
        finished = true;
    }(item, done);
    EXPECT_EQ(item->state(), QuaymoverState::QS_DOWNLOADING);
    item->cancel();
    // Also needed for lifetime: the coroutine writes to the local done, so the test must not end
    // before it has.
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(item->state(), QuaymoverState::QS_ERROR);
    EXPECT_EQ(readFile(f.defaultFolder + QStringLiteral("a.txt")), "old");
}

TEST(TransferMgr, PeerNamesThatLeaveTheFolderFail)
{
    TransferFixture f;
    const QStringList before = snapshot(f.env.dir.path());
    // In turn a parent folder, an empty name, a "." and a device name. Each would leave the target
    // folder or name no ordinary file.
    for (const QString& uri : { QStringLiteral("sd:/.."), QStringLiteral("sd:/"), QStringLiteral("sd:/a/."),
             QStringLiteral("sd:/CON") }) {
        auto item = f.peer.getDownloadItems({ TransferFixture::remote(uri) }, {})[0];
        runTask(item->start());
        EXPECT_EQ(item->state(), QuaymoverState::QS_ERROR) << uri.toStdString();
    }
    // The refusal comes before the client is asked, and the snapshot shows that no partial file
    // was made either.
    EXPECT_EQ(f.client.maxRunning, 0);
    EXPECT_EQ(snapshot(f.env.dir.path()), before);
}

TEST(TransferMgr, DownloadIntoADefaultFolderThatWasRemoved)
{
    TransferFixture f;
    const QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    // Declared after elsewhere, so it runs before that folder is deleted, and the process is back
    // in its old directory by then.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    // An empty working directory makes a mistake visible: if a missing folder turned into a
    // relative path, the file would land here.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    ASSERT_TRUE(QDir(f.defaultFolder).removeRecursively());

    f.peer.downloadFiles({ TransferFixture::remote(QStringLiteral("sd:/a.txt")) });
    const auto items = f.mgrs.getAllTransferItems();
    ASSERT_TRUE(waitUntil([&] { return allFinal(items); }));
    EXPECT_EQ(items[0]->state(), QuaymoverState::QS_DOWNLOADED);
    EXPECT_EQ(readFile(f.defaultFolder + QStringLiteral("a.txt")), "from peer: sd:/a.txt");
    // Removed again after the item was made.
    const auto later = f.peer.getDownloadItems({ TransferFixture::remote(QStringLiteral("sd:/b.txt")) }, {});
    // The item already holds its target folder, so this checks that the folder is made again at
    // start and not just when the item is created.
    QDir(f.defaultFolder).removeRecursively();
    runTask(later[0]->start());

    // Hidden entries are included so that a partial file with a leading dot would be seen too.
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList());
    EXPECT_EQ(later[0]->state(), QuaymoverState::QS_DOWNLOADED);
    EXPECT_EQ(readFile(f.defaultFolder + QStringLiteral("b.txt")), "from peer: sd:/b.txt");
}

TEST(TransferMgr, UploadsRunOneAtATimeListedCopiesUnlisted)
{
    TransferFixture f;
    const QString a = f.localFile(QStringLiteral("a.txt"), "a");
    const QString b = f.localFile(QStringLiteral("b.txt"), "b");
    // With the first upload held, the second has to show that it is still waiting for its turn.
    f.client.hold = true;
    const auto uploads = f.peer.getAndUploadFiles({ a, b }, QStringLiteral("sd:/in"));
    EXPECT_EQ(uploads[0]->state(), QuaymoverState::QS_UPLOADING);
    EXPECT_EQ(uploads[1]->state(), QuaymoverState::QS_NONE);
    f.client.hold = false;
    ASSERT_TRUE(waitUntil([&] { return uploads[1]->state() == QuaymoverState::QS_UPLOADED; }));
    // Downloads reach a peak of two in the test above; uploads to a peer stay at one and keep the
    // order in which they were given.
    EXPECT_EQ(f.client.maxRunning, 1);
    EXPECT_EQ(f.client.uploaded, (QStringList { a, b }));

    f.client.fail = true;
    const auto failed = f.peer.getAndUploadFiles({ a }, QStringLiteral("sd:/in"));
    ASSERT_TRUE(waitUntil([&] { return isFinalState(failed[0]->state()); }));
    EXPECT_EQ(failed[0]->state(), QuaymoverState::QS_ERROR);
    // The client's plain failure has neither an error kind nor a code from the peer, so it is
    // sorted under Other.
    EXPECT_EQ(failed[0]->failure(), TransferFailure::Other);

    const QString space = f.env.space(QStringLiteral("copies"));
    // The id followed by a bare colon is the root of the space. The same file is given twice on
    // purpose: the first copy takes a.txt, so the second becomes a_1.txt.
    const auto copies = f.mgrs.getMyNodeTransferMgr().getAndCopyItems({ a, a }, space + QStringLiteral(":"));
    ASSERT_TRUE(waitUntil([&] { return isFinalState(copies[1]->state()); }));
    EXPECT_EQ(copies[0]->state(), QuaymoverState::QS_RECVED);
    EXPECT_EQ(copies[1]->state(), QuaymoverState::QS_RECVED);
    EXPECT_EQ(readFile(f.env.dir.path() + QStringLiteral("/copies/a_1.txt")), "a");
    const QList<std::shared_ptr<QuaymoverItem>> listed = f.mgrs.getAllTransferItems();
    EXPECT_EQ(listed.size(), 3) << "the three uploads, not the copies";
    for (const auto& upload : { uploads[0], uploads[1], failed[0] })
        EXPECT_TRUE(listed.contains(upload));
}

TEST(TransferMgr, UploadKeepingBothTakesAFreeNameOnThePeer)
{
    // An empty uploadedAs means that the client was given no remote name and the file's own is
    // used.
    struct Case
    {
        const char* name;
        std::optional<QStringList> listing;
        bool keepBoth;
        QString uploadedAs;
    };
    // In the first row a.txt and a_1.txt are both taken, so counting goes on to a_2.txt. In the
    // second the free name is still passed explicitly. The third shows that a taken name is left
    // alone unless keeping both was asked for, and the last that a failed listing does not stop
    // the upload.
    const Case cases[] = {
        { "taken twice", QStringList { "a.txt", "a_1.txt", "b.txt" }, true, "a_2.txt" },
        { "free", QStringList { "b.txt" }, true, "a.txt" },
        { "replacing", QStringList { "a.txt" }, false, "" },
        { "no listing: its own name", std::nullopt, true, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so that uploadedAs holds this case's upload alone.
        TransferFixture f;
        const QString a = f.localFile(QStringLiteral("a.txt"), "a");
        f.client.listing = c.listing;
        QSet<QString> keepBoth;
        // The set holds local paths, so the choice is made per file and not for the whole batch.
        if (c.keepBoth)
            keepBoth.insert(a);
        const auto upload = f.peer.getAndUploadFiles({ a }, QStringLiteral("sd:/in"), keepBoth)[0];
        ASSERT_TRUE(waitUntil([&] { return upload->state() == QuaymoverState::QS_UPLOADED; }));
        EXPECT_EQ(f.client.uploadedAs, QStringList { c.uploadedAs });
    }
}

TEST(TransferMgr, UploadsCancelRetryAndRemove)
{
    TransferFixture f;
    const QString a = f.localFile(QStringLiteral("a.txt"), "a");
    const QString b = f.localFile(QStringLiteral("b.txt"), "b");
    f.client.hold = true;
    const auto uploads = f.peer.getAndUploadFiles({ a, b }, QStringLiteral("sd:/in"));
    // One waiting for its turn ends at once, and never starts.
    uploads[1]->cancel();
    EXPECT_EQ(uploads[1]->state(), QuaymoverState::QS_ERROR);
    EXPECT_EQ(uploads[1]->failure(), TransferFailure::Cancelled);
    uploads[0]->cancel();
    // The running one ends later, once the client has noticed the cancelled token on its next
    // turn.
    ASSERT_TRUE(waitUntil([&] { return isFinalState(uploads[0]->state()); }));
    EXPECT_EQ(uploads[0]->failure(), TransferFailure::Cancelled);
    EXPECT_TRUE(f.client.uploaded.isEmpty());
    uploads[0]->cancel();
    EXPECT_EQ(uploads[0]->failure(), TransferFailure::Cancelled) << "no effect once ended";

    f.client.hold = false;
    // Retrying reuses the same item: it goes from error to uploaded, and its old failure is reset
    // to None.
    f.peer.retry(uploads[1]);
    ASSERT_TRUE(waitUntil([&] { return uploads[1]->state() == QuaymoverState::QS_UPLOADED; }));
    EXPECT_EQ(uploads[1]->failure(), TransferFailure::None);
    EXPECT_EQ(f.client.uploaded, QStringList { b });
    f.peer.retry(uploads[1]);
    EXPECT_EQ(uploads[1]->state(), QuaymoverState::QS_UPLOADED) << "only a failed one runs again";

    f.peer.removeItem(uploads[0]);
    EXPECT_EQ(f.peer.items().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(a)) << "removing an upload leaves its file";
}

TEST(TransferFailure, WhatACallsFailureStandsFor)
{
    struct Case
    {
        HttpResult<QString> result;
        TransferFailure expected;
    };
    // Builds results that differ in their error kind alone, to show that the kind decides when
    // there is one.
    const auto transport = [](HttpErrorKind kind) {
        return HttpResult<QString> { -1, QString(), QStringLiteral("x"), std::nullopt, kind };
    };
    // Rows without an error kind are told apart by the other fields. Code -1 with "-1" in the
    // second field is an answer from the peer and means Refused, while the same code with that
    // field empty means Other. A failed verification is recognized by its message,
    // FileErrors::kVerifyFailed, and counts as Changed.
    const Case cases[] = {
        { HttpResult<QString> { 200, QString(), QString(), QString() }, TransferFailure::None },
        { transport(HttpErrorKind::ConnectTimeout), TransferFailure::PeerOffline },
        { transport(HttpErrorKind::ConnectFailed), TransferFailure::PeerOffline },
        { transport(HttpErrorKind::Other), TransferFailure::PeerOffline },
        { transport(HttpErrorKind::SendTimeout), TransferFailure::NoResponse },
        { transport(HttpErrorKind::ReceiveTimeout), TransferFailure::NoResponse },
        { transport(HttpErrorKind::Cancel), TransferFailure::Cancelled },
        { transport(HttpErrorKind::TooLarge), TransferFailure::Changed },
        { transport(HttpErrorKind::Local), TransferFailure::LocalFile },
        { transport(HttpErrorKind::BadResponse), TransferFailure::Refused },
        { HttpResult<QString> { -1, QStringLiteral("-1"), QStringLiteral("文件夹不存在"), std::nullopt },
            TransferFailure::Refused },
        { HttpResult<QString> { 403, QString(), QStringLiteral("Forbidden"), std::nullopt },
            TransferFailure::Refused },
        { HttpResult<QString> { -1, QString(), FileErrors::kVerifyFailed, std::nullopt },
            TransferFailure::Changed },
        { HttpResult<QString> { -1, QString(), QStringLiteral("下载失败"), std::nullopt },
            TransferFailure::Other },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.message.toStdString() + " " + std::to_string(c.result.code));
        EXPECT_EQ(transferFailureOf(c.result), c.expected);
    }
}

TEST(TransferMgr, DeleteOnlyFinishedItemsWithTheirFile)
{
    TransferFixture f;
    f.client.hold = true;
    auto items = f.peer.getDownloadItems({ TransferFixture::remote(QStringLiteral("sd:/a.txt")),
                                             TransferFixture::remote(QStringLiteral("sd:/b.txt")) },
        {});
    // Making the items did not start them, so hold can be lifted for the first one alone. It is
    // complete when runTask returns, and hold is set again before the second starts.
    runTask([](std::shared_ptr<FileDownloadItem> item, ScriptedTransferClient& client) -> QCoro::Task<> {
        client.hold = false;
        co_await item->start();
    }(items[0], f.client));
    f.client.hold = true;
    // Started without being awaited, so it stays in the client's loop while the deletions are
    // tried.
    startDetached(items[1]->start());
    ASSERT_EQ(items[0]->state(), QuaymoverState::QS_DOWNLOADED);
    ASSERT_TRUE(QFileInfo::exists(items[0]->localPath()));

    // Ignored for an unfinished item: it stays listed and its transfer goes on.
    f.peer.deleteFileItem(items[1]); // still downloading
    EXPECT_EQ(f.peer.items().size(), 2);
    f.peer.deleteFileItem(items[0]);
    EXPECT_FALSE(QFileInfo::exists(items[0]->localPath()));
    EXPECT_EQ(f.peer.items().size(), 1);
    // The detached transfer has to end before the fixture goes, since it uses the client and the
    // item's manager.
    items[1]->cancel();
    ASSERT_TRUE(waitUntil([&] { return isFinalState(items[1]->state()); }));
}

TEST(TransferMgr, ProgressWithoutATotalShowsZero)
{
    // The using declarations make setProgress callable from the test and take over the
    // constructors; nothing else about the item changes.
    struct ProgressItem : QuaymoverRecvItem
    {
        using QuaymoverItem::setProgress;
        using QuaymoverRecvItem::QuaymoverRecvItem;
    };
    TransferFixture f;
    ProgressItem item(f.peer, 0);
    // A total of -1 or 0 gives no share to compute, so it shows 0 and is not divided by. One of
    // three is 33.3 and shows as 33. Naming the tuple type once lets the other rows take it over.
    for (const auto& [current, total, percent] : { std::tuple { 5, -1, 0 }, { 5, 0, 0 }, { 1, 3, 33 } }) {
        item.setProgress(current, total);
        EXPECT_EQ(item.progressPercent(), percent);
    }
}

// Items are kept in the data folder and listed again by the next start:
// ended ones as they ended, unfinished ones paused until resumed; removing
// or clearing them forgets them there too.
TEST(TransferHistory, ItemsComeBackAfterARestart)
{
    // Builds a second set of managers over the fixture's client and folders, next to the fixture's
    // own. Each call opens the same file with the history object it is given; the entries are
    // listed once useHistory has run.
    const auto restart = [](TransferFixture& f, TransferHistory& history) {
        auto mgrs = std::make_unique<NodeQuaymoverMgrs>(
            NodeQuaymoverMgrs::Services { f.client, f.env.fileMgr, f.env.saveDirMgr, f.env.clock }, [] {
                TransferNode own;
                own.nodeUuid = QStringLiteral("own");
                return own;
            });
        EXPECT_TRUE(history.open(f.env.dir.filePath(QStringLiteral("transfers.sqlite"))));
        mgrs->useHistory(history);
        return mgrs;
    };
    TransferFixture f;
    TransferHistory first;
    auto mgrs = restart(f, first);
    NodeQuaymoverMgr& peer = mgrs->getTransferMgr(TransferFixture::peerNode());
    const auto arrived
        = peer.getDownloadItems({ TransferFixture::remote(QStringLiteral("sd:/a.txt")) }, {})[0];
    runTask(arrived->start());
    // Moves the time on between items, so that the order by age is the same on every run.
    f.env.clock.advance(1);
    // Stays on for the rest of this first run; only b.txt is started under it, so it alone ends as
    // Other.
    f.client.fail = true;
    const auto failed
        = peer.getDownloadItems({ TransferFixture::remote(QStringLiteral("sd:/b.txt")) }, {})[0];
    runTask(failed->start());
    f.env.clock.advance(1);
    const auto cancelled
        = peer.getDownloadItems({ TransferFixture::remote(QStringLiteral("sd:/c.txt")) }, {})[0];
    cancelled->cancel();
    f.env.clock.advance(1);
    // Never started, which makes it the unfinished item of this run: after the restart it has to
    // be shown as Paused.
    const auto waiting
        = peer.getDownloadItems({ TransferFixture::remote(QStringLiteral("sd:/d.txt")) }, {})[0];
    ASSERT_EQ(arrived->state(), QuaymoverState::QS_DOWNLOADED);
    // A file a peer sent is listed once it arrived.
    NodeQuaymoverMgr& own = mgrs->getMyNodeTransferMgr();
    // Dated 10 ms back while a.txt is just 3 ms old, so this one is the oldest and comes last in
    // the list although it is added last.
    const auto received = std::make_shared<QuaymoverRecvItem>(own, f.env.clock.nowMs() - 10);
    received->setReceived(f.env.dir.filePath(QStringLiteral("sent.txt")));
    own.addItem(received);

    // The managers go as they would when the program ends. Whatever the next ones list has to come
    // from the file.
    mgrs.reset();
    TransferHistory second;
    mgrs = restart(f, second);
    QList<std::shared_ptr<QuaymoverItem>> listed = mgrs->getAllTransferItems();
    ASSERT_EQ(listed.size(), 5);
    QStringList seen;
    for (const auto& item : listed) {
        // Puts name, state, failure number and the retry mark into one string, so that a single
        // comparison checks both the order and the contents.
        seen.append(item->getFilename() + QLatin1Char(' ') + toString(item->state()) + QLatin1Char(' ')
            + QString::number(int(item->failure())) + (item->canRetry() ? " retry" : ""));
    }
    EXPECT_EQ(seen,
        (QStringList {
            "d.txt QuaymoverState.QS_ERROR " + QString::number(int(TransferFailure::Paused)) + " retry",
            "c.txt QuaymoverState.QS_ERROR " + QString::number(int(TransferFailure::Cancelled)) + " retry",
            "b.txt QuaymoverState.QS_ERROR " + QString::number(int(TransferFailure::Other)) + " retry",
            "a.txt QuaymoverState.QS_DOWNLOADED 0", "sent.txt QuaymoverState.QS_RECVED 0" }))
        << "newest first, as before";
    // Index 3 is a.txt in the order checked above; its local path has to survive so that the file
    // can still be found.
    EXPECT_EQ(listed[3]->localPath(), arrived->localPath());

    // The paused one goes on once its peer is there, and arrives.
    f.client.fail = false;
    // Resuming is asked for one peer. d.txt, at index 0, is the paused entry; b.txt and c.txt can
    // be retried too, but are left for the user to start.
    mgrs->resumePaused(TransferFixture::peerNode());
    ASSERT_TRUE(waitUntil([&] { return listed[0]->state() == QuaymoverState::QS_DOWNLOADED; }));
    EXPECT_EQ(listed[1]->failure(), TransferFailure::Cancelled) << "only paused ones resume by themselves";

    // One removed, the arrived ones cleared: the next start lists the rest.
    NodeQuaymoverMgr& again = mgrs->getTransferMgr(TransferFixture::peerNode());
    // Of the five, c.txt is removed here and clearArrived() takes d.txt, a.txt and sent.txt, so
    // b.txt remains.
    again.removeItem(listed[1]);
    mgrs->clearArrived();
    EXPECT_EQ(mgrs->getAllTransferItems().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(arrived->localPath())) << "clearing keeps the file";
    mgrs.reset();
    TransferHistory third;
    // The third start shows that the removals were written to the file and not just made in
    // memory.
    mgrs = restart(f, third);
    ASSERT_EQ(mgrs->getAllTransferItems().size(), 1);
    EXPECT_EQ(mgrs->getAllTransferItems()[0]->getFilename(), QStringLiteral("b.txt"));
}

// A file kept by the build before this one (schema 1) is brought up to
// date with its entries; one of a newer build is left alone.
TEST(TransferHistory, OlderFileIsMigratedNewerOneRefused)
{
    FilesTestEnv env;
    const QString path = env.dir.filePath(QStringLiteral("transfers.sqlite"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // This table has no columns for the source, the partial file and the version, which the
        // entry saved further down needs. The one row, id 7, is a finished download with 3 of 3
        // bytes done.
        for (const char* statement :
            { "CREATE TABLE transfers (id INTEGER PRIMARY KEY, peer_uuid TEXT NOT NULL, peer_name TEXT NOT "
              "NULL,"
              " peer_address TEXT NOT NULL, kind INTEGER NOT NULL, local_path TEXT NOT NULL, done INTEGER "
              "NOT NULL,"
              " total INTEGER NOT NULL, arrived INTEGER NOT NULL, failure INTEGER NOT NULL,"
              " failure_detail TEXT NOT NULL, file_count INTEGER NOT NULL, files_done INTEGER NOT NULL,"
              " created_ms INTEGER NOT NULL, started_ms INTEGER NOT NULL, finished_ms INTEGER NOT NULL)",
                "CREATE INDEX transfers_finished ON transfers (finished_ms, id)",
                "INSERT INTO transfers VALUES (7, 'peer', 'Peer', 'http://127.0.0.2:51016', 0, '/tmp/a.txt', "
                "3, 3,"
                " 1, 0, '', 0, 0, 100, 110, 120)",
                "PRAGMA user_version=1" })
            ASSERT_TRUE(query.exec(QString::fromLatin1(statement))) << statement;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v1"));
    {
        TransferHistory history;
        ASSERT_TRUE(history.open(path));
        const QList<TransferHistory::Entry> entries = history.load();
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].id, 7);
        EXPECT_EQ(entries[0].localPath, QStringLiteral("/tmp/a.txt"));
        EXPECT_TRUE(entries[0].arrived);
        EXPECT_FALSE(entries[0].canContinue()) << "an ended entry has nothing to go on with";
        TransferHistory::Entry unfinished = entries[0];
        // Id 0 marks an entry that is not stored yet: saving adds a second row and leaves row 7 as
        // it is.
        unfinished.id = 0;
        unfinished.arrived = false;
        unfinished.failure = TransferFailure::Paused;
        // These three fields are what an interrupted transfer needs to go on. Reading them back
        // shows that the migrated table really stores them; the version keeps its quotation marks.
        unfinished.source = QStringLiteral("sd:/b.bin");
        unfinished.partPath = QStringLiteral("/tmp/.b.bin.0000abcd.wharfpart");
        unfinished.version = "\"10-20-30\"";
        ASSERT_TRUE(history.save(unfinished));
        const QList<TransferHistory::Entry> both = history.load();
        ASSERT_EQ(both.size(), 2);
        EXPECT_TRUE(both[1].canContinue());
        EXPECT_EQ(both[1].version, unfinished.version);
        EXPECT_EQ(both[1].partPath, unfinished.partPath);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(
            QStringLiteral("PRAGMA user_version=%1").arg(TransferHistory::kSchemaVersion + 1)));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    TransferHistory newer;
    EXPECT_FALSE(newer.open(path));
}

TEST(TransferHistory, KeepsTheNewestEntriesOnly)
{
    FilesTestEnv env;
    TransferHistory history;
    ASSERT_TRUE(history.open(env.dir.filePath(QStringLiteral("transfers.sqlite"))));
    for (int i = 0; i < TransferHistory::kMaxEntries + 5; ++i) {
        // A new entry each time, so that every save adds a row and does not update the one before.
        TransferHistory::Entry entry;
        entry.peerUuid = QStringLiteral("peer");
        entry.localPath = QStringLiteral("/f%1").arg(i);
        entry.arrived = true;
        // Times rise with i, so the lowest numbers are the oldest entries.
        entry.createdMs = entry.finishedMs = 1000 + i;
        ASSERT_TRUE(history.save(entry));
    }
    const QList<TransferHistory::Entry> kept = history.load();
    ASSERT_EQ(kept.size(), TransferHistory::kMaxEntries);
    // Five more than the limit were saved, so f0 to f4 are gone. load() gives the oldest first,
    // which puts f5 at the front and the last one saved at the end.
    EXPECT_EQ(kept.first().localPath, QStringLiteral("/f5"));
    EXPECT_EQ(kept.last().localPath, QStringLiteral("/f%1").arg(TransferHistory::kMaxEntries + 4));
}
