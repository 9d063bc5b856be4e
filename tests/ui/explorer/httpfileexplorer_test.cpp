/*
 * Drives the explorer of a remote peer's files against a fake HTTP peer and checks both what the
 * user sees and what is sent. Listings, renames, new folders and deletes go to `peer`, whose
 * requests are counted by route; file contents go through `transferClient`, which can hold a
 * transfer half way or fail it by name. `host` stands in for the window: it records toasts,
 * questions and progress sessions, and the tests answer through it. The work is asynchronous, so a
 * test either runs a task to its end or waits for a condition. Toasts, call counts and scripted
 * answers build up within a test, so later checks compare with a count taken before or clear the
 * record first.
 */
#include "ui/explorer/httpfileexplorer.h"

#include "files/filedownloaditem.h"
#include "files/fileuploaditem.h"
#include "files/nodequaymovermgr.h"
#include "tests/ui/explorer/explorerfixture.h"
#include "ui/explorer/fetchprogresssession.h"
#include "ui/explorer/uploadprogresssession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QTcpSocket>

namespace {
// The name is put behind "sd:/" as it stands, so it may hold a path: "dir/in.txt" becomes
// sd:/dir/in.txt, a file inside a folder.
FileItem peerFile(const QString& name, qint64 size = 10)
{
    return FileItem { FileUri(QStringLiteral("sd:/") + name), false, size, 1 };
}
FileItem peerFolder(const QString& name)
{
    return FileItem { FileUri(QStringLiteral("sd:/") + name), true };
}
}

TEST_F(ExplorerFixture, PeerListingFailureKeepsTheListWithItsOwnMessage)
{
    peerList = { peerFolder(QStringLiteral("dir")), peerFile(QStringLiteral("a.txt")) };
    auto controller = remote();
    EXPECT_EQ(namesOf(controller->explorer().fileList()), (QStringList { "dir", "a.txt" }));
    // Building the controller has already listed the folder once. Other tests count from here: a
    // total of 2 means one refresh since.
    EXPECT_EQ(peerCalls("/filemgr/getFileList"), 1);

    // The HTTP status is 200 and only the code in the body says that the listing failed, so a
    // check of the status alone would take this for a good, empty list.
    peer.setHandler(FakeHttpServer::answer(200, "OK", R"({"code":-1,"message":"参数错误","data":null})"));
    runTask(controller->refreshList());
    EXPECT_EQ(controller->explorer().fileList().size(), 2);
    // The toast is the explorer's own text; the peer's "参数错误" does not appear in it.
    EXPECT_EQ(host.toasts, QStringList { "文件列表获取失败" });
}

TEST_F(ExplorerFixture, RenameToTheSameNameSendsNothing)
{
    peerList = { peerFolder(QStringLiteral("dir")), peerFolder(QStringLiteral("other")) };
    auto controller = remote();
    // Taken before the dialog opens, so that the comparison below covers everything the two
    // confirmations might have started.
    const int overlays = host.overlays;
    controller->onRename(controller->explorer().fileList()[0]);
    ASSERT_TRUE(host.input.has_value());
    // onConfirm returns the error to show in the dialog, and an empty string means the name was
    // accepted. The old name is accepted although it is in the list, while the name of the other
    // folder is refused.
    EXPECT_EQ(host.onConfirm(QStringLiteral("dir")), QString());
    EXPECT_EQ(host.onConfirm(QStringLiteral("other")), QStringLiteral("名称已存在"));
    // Lets queued work run first; without it the next check could pass only because nothing had
    // had time to start.
    QCoreApplication::processEvents();
    EXPECT_EQ(host.overlays, overlays);

    EXPECT_EQ(host.onConfirm(QStringLiteral("renamed")), QString());
    // A rename is followed by a new listing, the second after the one made at the start, so
    // waiting for it also waits for the rename to end.
    ASSERT_TRUE(waitUntil([&] { return peerCalls("/filemgr/getFileList") == 2; }));
    // One request for three confirmations: neither the unchanged name nor the refused one reached
    // the peer.
    EXPECT_EQ(peerCalls("/filemgr/renameFolder"), 1);
    const auto rename = std::find_if(peer.requests.cbegin(), peer.requests.cend(),
        [](const auto& request) { return request.path.endsWith("/renameFolder"); });
    EXPECT_TRUE(rename->body.contains("renamed"));
}

TEST_F(ExplorerFixture, PeerMenusDownloadAndDeleteWhatIsSelected)
{
    peerList = { peerFolder(QStringLiteral("dir")), peerFile(QStringLiteral("a.txt")),
        peerFile(QStringLiteral("b.txt")) };
    auto controller = remote();
    // Asks for the menu anew on each call, because its entries depend on what is selected at that
    // moment.
    auto texts = [&](int index) {
        QStringList out;
        for (const ExplorerMenuEntry& entry : controller->tileMenu(index))
            out.append(entry.text);
        return out;
    };
    EXPECT_EQ(texts(0), (QStringList { "重命名", "下载", "删除" }));
    EXPECT_EQ(texts(1), (QStringList { "重命名", "下载", "删除" }));

    controller->onDownloadTap(1);
    EXPECT_EQ(host.toasts, QStringList { "开始下载" });
    ASSERT_TRUE(waitUntil([&] { return transferClient.downloadsStarted == QStringList { "a.txt" }; }));
    const auto& items = controller->explorer().getTransferMgr().items();
    // The download has to be finished, not just started: the file it leaves in the save folder is
    // what makes a.txt a conflict further down.
    ASSERT_TRUE(waitUntil([&] { return items.size() == 1 && isFinalState(items[0]->state()); }));
    EXPECT_EQ(items[0]->state(), QuaymoverState::QS_DOWNLOADED);
    // Cleared so that the wait for three downloads below counts the second round alone.
    transferClient.downloadsStarted.clear();

    // All three selected: no rename; the download takes them all, the
    // folder with its tree.
    transferClient.listings.insert(QStringLiteral("sd:/dir"), { peerFile(QStringLiteral("dir/in.txt")) });
    // With Ctrl held, each tap adds to the selection instead of replacing it, so the three taps
    // leave all the entries selected.
    controller->keyboard().syncModifiers(Qt::ControlModifier);
    for (int i : { 1, 2, 0 })
        controller->onFileItemTapDown(i);
    // Opened on a tile that is part of the selection, so the menu is for the whole selection:
    // entry 0 downloads and entry 1 deletes.
    const QList<ExplorerMenuEntry> menu = controller->tileMenu(2);
    ASSERT_EQ(menu.size(), 2);
    // a.txt arrived before: asked about, and kept beside.
    host.conflictAnswers = { { ExplorerViewHost::ConflictAnswer::Choice::KeepBoth, false } };
    menu[0].action();
    ASSERT_TRUE(waitUntil([&] { return transferClient.downloadsStarted.size() == 3; }));
    EXPECT_EQ(host.conflictsAsked, (QList<std::pair<QString, bool>> { { "a.txt", false } }));
    // Sorted in a copy, since the test is about which files are fetched and not about their order.
    // The folder itself is not in the list, only in.txt from inside it.
    QStringList downloaded = transferClient.downloadsStarted;
    downloaded.sort();
    EXPECT_EQ(downloaded, (QStringList { "a.txt", "b.txt", "in.txt" }));

    menu[1].action();
    // The menu was opened on index 2, which is b.txt, although index 1 was selected first and
    // index 0 last.
    EXPECT_EQ(host.question, QStringLiteral("删除 “b.txt” 等 3 项?")) << "the clicked one is named";
    host.onYes();
    ASSERT_TRUE(waitUntil([&] { return peerCalls("/filemgr/getFileList") == 2; }));
    // One request for each selected entry. The folder counts as one, and no request is sent for
    // in.txt inside it.
    EXPECT_EQ(peerCalls("/filemgr/deleteFileUri"), 3);
}

TEST_F(ExplorerFixture, PeerFileRenameAndFailedOperationsSayWhy)
{
    peerList = { peerFolder(QStringLiteral("dir")), peerFile(QStringLiteral("a.txt")) };
    auto controller = remote();
    const QByteArray ok = R"({"code":200,"message":"","data":""})";
    // Each case sets the peer's answer for one route, starts an operation, answers its dialog or
    // question and compares the toasts. The start functions hold `controller` by reference and
    // read the file list when they are called, so they work on the list as the previous case left
    // it.
    const struct
    {
        const char* label;
        std::function<void()> start; // opens the dialog or asks the question
        QString answer; // typed into the dialog; "" for a question
        QByteArray route;
        int status;
        QByteArray body;
        // Empty when the operation succeeds. Otherwise the peer's message follows the operation's
        // own text, as in "创建文件夹失败：参数错误". A message equal to that text is not repeated, and a 404
        // for a file rename is put down to the peer's version.
        QStringList toasts;
    } cases[] = {
        { "file renamed", [&] { controller->onRename(controller->explorer().fileList()[1]); }, "b.txt",
            "/renameFile", 200, ok, {} },
        { "older peer", [&] { controller->onRename(controller->explorer().fileList()[1]); }, "b.txt",
            "/renameFile", 404, "Page not found", { "重命名失败：对方版本不支持重命名文件" } },
        { "peer refuses a file rename", [&] { controller->onRename(controller->explorer().fileList()[1]); },
            "b.txt", "/renameFile", 200, R"({"code":-1,"message":"重命名失败","data":""})",
            { "重命名失败" } },
        { "folder", [&] { controller->onRename(controller->explorer().fileList()[0]); }, "d2",
            "/renameFolder", 200, R"({"code":-1,"message":"非目录","data":""})", { "重命名失败：非目录" } },
        { "new folder", [&] { controller->onNewFolder(); }, "made", "/newFolder", 200,
            R"({"code":-1,"message":"参数错误","data":""})", { "创建文件夹失败：参数错误" } },
        { "delete", [&] { controller->confirmDelete({ controller->explorer().fileList()[1] }); }, QString(),
            "/deleteFileUri", 200, R"({"code":10000,"message":"密码错误","data":""})",
            { "删除失败：密码错误" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Replaces the whole table, so the answer scripted for the previous case cannot reach this
        // one.
        routeAnswers = { { c.route, { c.status, c.body } } };
        host.toasts.clear();
        // Counts run on over all cases, and three of them use /renameFile, so each case checks the
        // difference and not the total.
        const int calls = peerCalls(c.route);
        const int listings = peerCalls("/filemgr/getFileList");
        c.start();
        // An empty answer marks the case that asks a question, which is the delete; the others
        // type a name into a dialog.
        if (c.answer.isEmpty())
            host.onYes();
        else
            ASSERT_EQ(host.onConfirm(c.answer), QString());
        // The list is fetched again after a failure as well as after a success, so this wait works
        // for every case and marks the end of the operation.
        ASSERT_TRUE(waitUntil([&] { return peerCalls("/filemgr/getFileList") == listings + 1; }));
        EXPECT_EQ(peerCalls(c.route), calls + 1);
        EXPECT_EQ(host.toasts, c.toasts);
    }
    // Finds the first such request, the one from the "file renamed" case. The ending does not
    // match /renameFolder.
    const auto rename = std::find_if(peer.requests.cbegin(), peer.requests.cend(),
        [](const auto& request) { return request.path.endsWith("/renameFile"); });
    ASSERT_NE(rename, peer.requests.cend());
    const auto body = nlohmann::ordered_json::parse(rename->body.toStdString());
    // The file is named by its full URI, but the new name goes alone, without a folder.
    EXPECT_EQ(body["uri"], "sd:/a.txt");
    EXPECT_EQ(body["fileName"], "b.txt");
}

TEST_F(ExplorerFixture, PeerThatStopsAnsweringIsOfflineUntilItAnswers)
{
    peerList = { peerFile(QStringLiteral("a.txt")) };
    auto controller = remote();
    ASSERT_FALSE(controller->isOffline());

    // An answer, even a refusal, is no sign of an offline peer.
    routeAnswers = { { "/getFileList", { 200, R"({"code":-1,"message":"参数错误","data":null})" } } };
    runTask(controller->refreshList());
    EXPECT_FALSE(controller->isOffline());
    EXPECT_EQ(host.toasts, QStringList { "文件列表获取失败" });

    // From here requests get no answer at all, unlike the refusal above, and only this turns the
    // explorer offline.
    peerSilent = true;
    runTask(controller->refreshList());
    EXPECT_TRUE(controller->isOffline());
    EXPECT_EQ(host.toasts.size(), 1) << "the offline page says it; no message besides";

    // Nothing is done with its files meanwhile.
    const qsizetype requests = peer.requests.size();
    // Emptied first, so that a value found later can only come from a dialog opened while offline.
    host.input.reset();
    controller->onNewFolder();
    runTask(controller->addFilesToCur({ env.dir.filePath(QStringLiteral("any.txt")) }));
    runTask(controller->onDropFiles({ env.dir.filePath(QStringLiteral("any.txt")) }));
    controller->keyboard().onKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier));
    EXPECT_FALSE(host.input.has_value());
    EXPECT_FALSE(host.upload);
    // The first toast is the refusal from before. The four others belong to the new folder, the
    // added files, the dropped files and the Backspace key, one each.
    EXPECT_EQ(host.toasts.mid(1), QStringList(4, QStringLiteral("设备已离线")));
    // Gives a request that was only queued the chance to go out before the count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(peer.requests.size(), requests);

    peerSilent = false;
    // The scripted refusal must go as well; otherwise the peer would answer again but still refuse
    // the listing.
    routeAnswers.clear();
    runTask(controller->refreshList());
    EXPECT_FALSE(controller->isOffline());
    EXPECT_EQ(namesOf(controller->explorer().fileList()), QStringList { "a.txt" });
}

TEST_F(ExplorerFixture, DoubleClickOnAPeerFileDownloadsThenOpensIt)
{
    peerList = { peerFolder(QStringLiteral("dir")), peerFile(QStringLiteral("a.txt")),
        peerFile(QStringLiteral("bad.txt")) };
    transferClient.failing.insert(QStringLiteral("bad.txt"));
    auto controller = remote();
    // Holding the transfer keeps the file unfinished, which makes it possible to check that
    // nothing is opened too early.
    transferClient.hold = true;
    controller->onFileItemDoubleTap(1);
    ASSERT_TRUE(waitUntil([&] { return transferClient.downloadsStarted == QStringList { "a.txt" }; }));
    EXPECT_TRUE(launcher.openedPaths.isEmpty()) << "not before it is there";
    transferClient.hold = false;
    // A double click saves to the default save folder, the same place as an ordinary download, and
    // the path opened must be the one there.
    const QString landed = QDir(env.saveDirMgr.defaultItem()->getPath()).filePath(QStringLiteral("a.txt"));
    ASSERT_TRUE(waitUntil([&] { return !launcher.openedPaths.isEmpty(); }));
    EXPECT_EQ(launcher.openedPaths, QStringList { landed });
    EXPECT_TRUE(QFile::exists(landed));

    controller->onFileItemDoubleTap(2);
    ASSERT_TRUE(waitUntil([&] { return host.toasts.contains(QStringLiteral("下载失败")); }));
    // Still the one path from a.txt: the failed download gives a toast and opens nothing.
    EXPECT_EQ(launcher.openedPaths.size(), 1);

    controller->onFileItemDoubleTap(0);
    ASSERT_TRUE(
        waitUntil([&] { return controller->explorer().currentDir().uri() == QStringLiteral("sd:/dir"); }));
    // The two are a.txt and bad.txt. Entering the folder started no transfer.
    EXPECT_EQ(transferClient.downloadsStarted.size(), 2) << "a folder opens as before";
}

TEST_F(ExplorerFixture, FetchForLocalUseReportsProgressAndPaths)
{
    peerList = { peerFile(QStringLiteral("1.txt")), peerFile(QStringLiteral("2.txt")),
        peerFile(QStringLiteral("3.txt")) };
    auto controller = remote();
    std::optional<QStringList> received;
    transferClient.hold = true;
    controller->reqFiles(peerList, [&](QStringList paths) { received = paths; });
    ASSERT_TRUE(host.fetch);
    ASSERT_TRUE(waitUntil([&] { return transferClient.downloadsStarted.size() == 1; }));
    // Three files in all, the first under way, held at 50 percent. The text below shows the same
    // two numbers as 1/3.
    EXPECT_EQ(host.fetch->info(), (CurReqFilesProgressInfo { 3, 1, 50, false }));
    EXPECT_EQ(host.fetch->text(), QStringLiteral("正在传输第1/3个文件"));
    EXPECT_FALSE(host.fetch->poll());

    transferClient.hold = false;
    // poll() is called again and again, as a dialog would do it, and returns true once there is
    // nothing left to wait for. By then the callback must have delivered the paths.
    ASSERT_TRUE(waitUntil([&] { return host.fetch->poll(); }));
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->size(), 3);
    // Files fetched for local use go to the application's cache and not to the user's save folder.
    for (const QString& path : *received)
        EXPECT_TRUE(path.startsWith(env.paths.getAppCachePath())) << path.toStdString();
}

TEST_F(ExplorerFixture, CancelledFetchStartsNoFurtherFileAndCallsNothing)
{
    peerList = { peerFile(QStringLiteral("1.txt")), peerFile(QStringLiteral("2.txt")),
        peerFile(QStringLiteral("3.txt")) };
    auto controller = remote();
    bool called = false;
    transferClient.hold = true;
    controller->reqFiles(peerList, [&](QStringList) { called = true; });
    // Cancelling before the first download has started would test something else; here one file is
    // under way and two are waiting.
    ASSERT_TRUE(waitUntil([&] { return transferClient.downloadsStarted.size() == 1; }));
    host.fetch->cancel();
    auto& explorer = controller->httpExplorer();
    EXPECT_TRUE(explorer.isCancelled());

    // The first download ends cancelled; the loop then stops.
    NodeQuaymoverMgr& mgr = explorer.getTransferMgr();
    // All three files have an item from the start, including those whose download never begins, so
    // the list holds three even after the cancel.
    ASSERT_TRUE(waitUntil([&] { return mgr.items().size() == 3 && isFinalState(mgr.items()[0]->state()); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(transferClient.downloadsStarted, QStringList { "1.txt" });
    // A cancelled item has no state of its own: it ends in QS_ERROR, and only the failure tells a
    // cancel from a real error.
    for (const int waiting : { 1, 2 }) {
        EXPECT_EQ(mgr.items()[waiting]->state(), QuaymoverState::QS_ERROR) << "ends with the rest";
        EXPECT_EQ(mgr.items()[waiting]->failure(), TransferFailure::Cancelled);
    }
    EXPECT_TRUE(host.fetch->poll()) << "a cancelled dialog has nothing more to wait for";
    EXPECT_FALSE(called);
}

TEST_F(ExplorerFixture, UploadDialogWithOneFailedFile)
{
    // Ends in a slash because the file names are appended to it directly.
    const QString outside = env.dir.path() + QStringLiteral("/outside/");
    for (const char* name : { "a.txt", "bad.txt", "c.txt" })
        writeFile(outside + QLatin1String(name), name);
    transferClient.failing.insert(QStringLiteral("bad.txt"));
    transferClient.hold = true;
    auto controller = remote(QStringLiteral("sd:/dir"));
    // The task ends while the first upload is still held, so the session exists and can be watched
    // as the files go up.
    runTask(controller->addFilesToCur({ outside + "a.txt", outside + "bad.txt", outside + "c.txt" }));
    ASSERT_TRUE(host.upload);
    UploadProgressSession& session = *host.upload;
    ASSERT_EQ(session.count(), 3);
    EXPECT_EQ(session.fileName(1), QStringLiteral("bad.txt"));
    // Only the first file moves. The third still waits, which shows that the files are sent one
    // after another.
    ASSERT_TRUE(waitUntil([&] { return session.statusText(0) == QStringLiteral("50%"); }));
    EXPECT_EQ(session.statusText(2), QStringLiteral("等待添加中"));
    EXPECT_FALSE(session.allFinal());

    transferClient.hold = false;
    // A failed file is final too, so allFinal() becomes true here, while allUploaded() stays false
    // because of bad.txt.
    ASSERT_TRUE(waitUntil([&] { return session.allFinal(); }));
    EXPECT_EQ(session.statusText(0), QStringLiteral("已添加"));
    EXPECT_EQ(session.statusText(1), QStringLiteral("添加失败"));
    EXPECT_EQ(session.statusText(2), QStringLiteral("已添加"));
    EXPECT_FALSE(session.allUploaded()) << "the dialog keeps polling, it shows \"完成\"";

    // Counted just before finish(), so that the refresh it causes shows as exactly one more
    // listing.
    const int listings = peerCalls("/filemgr/getFileList");
    session.finish();
    ASSERT_TRUE(waitUntil([&] { return peerCalls("/filemgr/getFileList") == listings + 1; }));
    session.finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(peerCalls("/filemgr/getFileList"), listings + 1) << "closing refreshes once";
}

TEST_F(ExplorerFixture, ClosingThePeerExplorerDeletesItsThumbnails)
{
    // Made without a controller, so that the test itself decides when dispose() is called.
    auto explorer
        = std::make_shared<HttpFileExplorer>(services(), peerNode(), FileUri(QStringLiteral("sd:")));
    // Every request gets the picture, whatever its route; this test needs no listing.
    peer.setHandler(FakeHttpServer::answer(200, "OK", pngBytes(QSize(8, 8))));
    const std::optional<QString> thumb
        = runTask(explorer->fetchThumb(FileUri(QStringLiteral("sd:/p.png")), [] { return true; }));
    ASSERT_TRUE(thumb.has_value());
    // Once fetched, the thumbnail is found under the same URI without another task.
    EXPECT_EQ(explorer->cachedThumb(FileUri(QStringLiteral("sd:/p.png"))), thumb);
    explorer->dispose();
    // The file may go only after dispose() has returned, so the test waits for it. `thumb` is the
    // test's own copy of the path and stays usable.
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(*thumb); }));
}

TEST_F(ExplorerFixture, ListingThatEndsLateDoesNotReplaceANewerOne)
{
    peerList = { peerFile(QStringLiteral("old.txt")) };
    auto controller = remote();
    // The next listing is held at the peer while a later one is answered.
    QPointer<QTcpSocket> held;
    // Built by hand in the form of a successful listing, with old.txt as its one entry, so that it
    // would fill the list if it were accepted.
    const QByteArray oldAnswer = R"({"code":200,"message":"","data":[)"
        + QByteArray::fromStdString(peerFile(QStringLiteral("old.txt")).toJson().dump()) + "]}";
    peer.setHandler([&](const FakeHttpServer::Request&, QTcpSocket& socket) {
        // The first request is kept open without an answer, and the ones after it get an empty
        // listing at once.
        if (!held) {
            held = &socket;
            return;
        }
        socket.write(FakeHttpServer::response(200, "OK", R"({"code":200,"message":"","data":[]})"));
        socket.disconnectFromHost();
    });
    // Started but not waited for; the task is kept so that it can be run to its end after the
    // newer one.
    QCoro::Task<> slow = controller->refreshList();
    // The slow request must have reached the peer before the next refresh starts, or the handler
    // might hold the newer request instead.
    ASSERT_TRUE(waitUntil([&] { return !held.isNull(); }));
    runTask(controller->refreshList());
    EXPECT_TRUE(controller->explorer().fileList().isEmpty());

    held->write(FakeHttpServer::response(200, "OK", oldAnswer));
    held->disconnectFromHost();
    // Runs the older refresh to its end, so that its answer has really been handled when the list
    // is checked.
    runTask(std::move(slow));
    EXPECT_TRUE(controller->explorer().fileList().isEmpty()) << "the older answer came last";
}

// The names in the way are asked about one by one until an answer is for
// the rest too; names not in the way go as they are.
TEST_F(ExplorerFixture, ConflictsAreAskedUntilAnAnswerCoversTheRest)
{
    using Choice = ExplorerViewHost::ConflictAnswer::Choice;
    using Answer = ExplorerViewHost::ConflictAnswer;
    struct Case
    {
        const char* name;
        // Used up in order; the flag says whether the answer also covers the rest. With no answer
        // left, a question counts as closed, which skips that name.
        QList<Answer> answers;
        bool withHost;
        // One choice for each name in the order given. "b" is not in the way and gets Replace in
        // every case, whatever was answered for the others.
        QList<Choice> expected;
        QStringList asked;
    };
    // In the first case "a" is asked and skipped, "b" is free, "c" is asked and answered KeepBoth
    // for the rest, and "d" takes that answer without a question. So only "a" and "c" are asked.
    const Case cases[] = {
        { "one by one, then the rest", { { Choice::Skip, false }, { Choice::KeepBoth, true } }, true,
            { Choice::Skip, Choice::Replace, Choice::KeepBoth, Choice::KeepBoth }, { "a", "c" } },
        { "the first answer for all", { { Choice::Replace, true } }, true,
            { Choice::Replace, Choice::Replace, Choice::Replace, Choice::Replace }, { "a" } },
        { "every question closed", {}, true, { Choice::Skip, Choice::Replace, Choice::Skip, Choice::Skip },
            { "a", "c", "d" } },
        { "nobody to ask keeps both", {}, false,
            { Choice::KeepBoth, Choice::Replace, Choice::KeepBoth, Choice::KeepBoth }, {} },
    };
    auto controller = remote();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.conflictsAsked.clear();
        host.conflictAnswers = c.answers;
        // Without a host there is nobody to ask. The names in the way are then kept beside the old
        // ones, so nothing is replaced or left out.
        controller->setViewHost(c.withHost ? &host : nullptr);
        const QList<Choice> choices
            = runTask(controller->askConflicts({ "a", "b", "c", "d" }, QSet<QString> { "a", "c", "d" }));
        EXPECT_EQ(choices, c.expected);
        QStringList asked;
        for (const auto& [name, more] : host.conflictsAsked)
            asked.append(name);
        EXPECT_EQ(asked, c.asked);
    }
    // Only the last name in the way is asked without "the rest".
    EXPECT_EQ(host.conflictsAsked.size(), 0);
    controller->setViewHost(&host);
    // No answers are left, so both questions count as closed and both names are asked. The flag is
    // true for "a", since "c" is still to come.
    runTask(controller->askConflicts({ "a", "c" }, QSet<QString> { "a", "c" }));
    EXPECT_EQ(host.conflictsAsked, (QList<std::pair<QString, bool>> { { "a", true }, { "c", false } }));
}
