#include "ui/explorer/httpfileexplorer.h"

#include "files/filedownloaditem.h"
#include "files/fileuploaditem.h"
#include "files/nodequaymovermgr.h"
#include "tests/ui/explorer/explorerfixture.h"
#include "ui/explorer/fetchprogresssession.h"
#include "ui/explorer/uploadprogresssession.h"

#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTcpSocket>

namespace {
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
    EXPECT_EQ(peerCalls("/filemgr/getFileList"), 1);

    peer.setHandler(FakeHttpServer::answer(200, "OK", R"({"code":-1,"message":"参数错误","data":null})"));
    runTask(controller->refreshList());
    EXPECT_EQ(controller->explorer().fileList().size(), 2);
    EXPECT_EQ(host.toasts, QStringList { "文件列表获取失败" });
}

TEST_F(ExplorerFixture, RenameToTheSameNameSendsNothing)
{
    peerList = { peerFolder(QStringLiteral("dir")), peerFolder(QStringLiteral("other")) };
    auto controller = remote();
    const int overlays = host.overlays;
    controller->onRenameFolder(controller->explorer().fileList()[0]);
    ASSERT_TRUE(host.input.has_value());
    EXPECT_TRUE(host.onConfirm(QStringLiteral("dir")));
    EXPECT_FALSE(host.onConfirm(QStringLiteral("other")));
    EXPECT_EQ(host.toasts, QStringList { "名称已存在" });
    QCoreApplication::processEvents();
    EXPECT_EQ(host.overlays, overlays);

    EXPECT_TRUE(host.onConfirm(QStringLiteral("renamed")));
    ASSERT_TRUE(waitUntil([&] { return peerCalls("/filemgr/getFileList") == 2; }));
    EXPECT_EQ(peerCalls("/filemgr/renameFolder"), 1);
    const auto rename = std::find_if(peer.requests.cbegin(), peer.requests.cend(),
        [](const auto& request) { return request.path.endsWith("/renameFolder"); });
    EXPECT_TRUE(rename->body.contains("renamed"));
}

TEST_F(ExplorerFixture, PeerMenusAndDownloadButton)
{
    peerList = { peerFolder(QStringLiteral("dir")), peerFile(QStringLiteral("a.txt")),
        peerFile(QStringLiteral("b.txt")) };
    auto controller = remote();
    QStringList folderTexts;
    for (const ExplorerMenuEntry& entry : controller->tileMenu(0))
        folderTexts.append(entry.text);
    EXPECT_EQ(folderTexts, (QStringList { "重命名", "下载", "删除" }));
    const QList<ExplorerMenuEntry> fileMenu = controller->tileMenu(1);
    ASSERT_EQ(fileMenu.size(), 1);
    EXPECT_EQ(fileMenu[0].text, QStringLiteral("删除"));

    controller->keyboard().syncModifiers(Qt::ControlModifier);
    controller->onFileItemTapDown(2);
    fileMenu[0].action();
    EXPECT_EQ(host.question, QStringLiteral("确定删除吗？"));
    controller->tileMenu(1)[0].action();
    host.onYes();
    ASSERT_TRUE(waitUntil([&] { return peerCalls("/filemgr/getFileList") == 2; }));
    EXPECT_EQ(peerCalls("/filemgr/deleteFileUri"), 2) << "the clicked file and the selected one";

    controller->onDownloadTap(1);
    EXPECT_EQ(host.toasts, QStringList { "开始下载" });
    ASSERT_TRUE(waitUntil([&] { return transferClient.downloadsStarted == QStringList { "a.txt" }; }));
    const auto& items = controller->explorer().getTransferMgr().items();
    ASSERT_TRUE(waitUntil([&] { return items.size() == 1 && isFinalState(items[0]->state()); }));
    EXPECT_EQ(items[0]->state(), QuaymoverState::QS_DOWNLOADED);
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
    EXPECT_EQ(host.fetch->info(), (CurReqFilesProgressInfo { 3, 1, 50, false }));
    EXPECT_EQ(host.fetch->text(), QStringLiteral("正在传输第1/3个文件"));
    EXPECT_FALSE(host.fetch->poll());

    transferClient.hold = false;
    ASSERT_TRUE(waitUntil([&] { return host.fetch->poll(); }));
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->size(), 3);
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
    ASSERT_TRUE(waitUntil([&] { return transferClient.downloadsStarted.size() == 1; }));
    host.fetch->cancel();
    auto& explorer = controller->httpExplorer();
    EXPECT_TRUE(explorer.isCancelled());

    // The first download ends cancelled; the loop then stops.
    NodeQuaymoverMgr& mgr = explorer.getTransferMgr();
    ASSERT_TRUE(waitUntil([&] { return mgr.items().size() == 3 && isFinalState(mgr.items()[0]->state()); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(transferClient.downloadsStarted, QStringList { "1.txt" });
    for (const int waiting : { 1, 2 }) {
        EXPECT_EQ(mgr.items()[waiting]->state(), QuaymoverState::QS_ERROR) << "ends with the rest";
        EXPECT_EQ(mgr.items()[waiting]->failure(), TransferFailure::Cancelled);
    }
    EXPECT_TRUE(host.fetch->poll()) << "a cancelled dialog has nothing more to wait for";
    EXPECT_FALSE(called);
}

TEST_F(ExplorerFixture, UploadDialogWithOneFailedFile)
{
    const QString outside = env.dir.path() + QStringLiteral("/outside/");
    for (const char* name : { "a.txt", "bad.txt", "c.txt" })
        writeFile(outside + QLatin1String(name), name);
    transferClient.failing.insert(QStringLiteral("bad.txt"));
    transferClient.hold = true;
    auto controller = remote(QStringLiteral("sd:/dir"));
    runTask(controller->addFilesToCur({ outside + "a.txt", outside + "bad.txt", outside + "c.txt" }));
    ASSERT_TRUE(host.upload);
    UploadProgressSession& session = *host.upload;
    ASSERT_EQ(session.count(), 3);
    EXPECT_EQ(session.fileName(1), QStringLiteral("bad.txt"));
    ASSERT_TRUE(waitUntil([&] { return session.statusText(0) == QStringLiteral("50%"); }));
    EXPECT_EQ(session.statusText(2), QStringLiteral("等待添加中"));
    EXPECT_FALSE(session.allFinal());

    transferClient.hold = false;
    ASSERT_TRUE(waitUntil([&] { return session.allFinal(); }));
    EXPECT_EQ(session.statusText(0), QStringLiteral("已添加"));
    EXPECT_EQ(session.statusText(1), QStringLiteral("添加失败"));
    EXPECT_EQ(session.statusText(2), QStringLiteral("已添加"));
    EXPECT_FALSE(session.allUploaded()) << "the dialog keeps polling, it shows \"完成\"";

    const int listings = peerCalls("/filemgr/getFileList");
    session.finish();
    ASSERT_TRUE(waitUntil([&] { return peerCalls("/filemgr/getFileList") == listings + 1; }));
    session.finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(peerCalls("/filemgr/getFileList"), listings + 1) << "closing refreshes once";
}

TEST_F(ExplorerFixture, ClosingThePeerExplorerDeletesItsThumbnails)
{
    auto explorer
        = std::make_shared<HttpFileExplorer>(services(), peerNode(), FileUri(QStringLiteral("sd:")));
    peer.setHandler(FakeHttpServer::answer(200, "OK", pngBytes(QSize(8, 8))));
    const std::optional<QString> thumb
        = runTask(explorer->fetchThumb(FileUri(QStringLiteral("sd:/p.png")), [] { return true; }));
    ASSERT_TRUE(thumb.has_value());
    EXPECT_EQ(explorer->cachedThumb(FileUri(QStringLiteral("sd:/p.png"))), thumb);
    explorer->dispose();
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(*thumb); }));
}

TEST_F(ExplorerFixture, ListingThatEndsLateDoesNotReplaceANewerOne)
{
    peerList = { peerFile(QStringLiteral("old.txt")) };
    auto controller = remote();
    // The next listing is held at the peer while a later one is answered.
    QPointer<QTcpSocket> held;
    const QByteArray oldAnswer = R"({"code":200,"message":"","data":[)"
        + QByteArray::fromStdString(peerFile(QStringLiteral("old.txt")).toJson().dump()) + "]}";
    peer.setHandler([&](const FakeHttpServer::Request&, QTcpSocket& socket) {
        if (!held) {
            held = &socket;
            return;
        }
        socket.write(FakeHttpServer::response(200, "OK", R"({"code":200,"message":"","data":[]})"));
        socket.disconnectFromHost();
    });
    QCoro::Task<> slow = controller->refreshList();
    ASSERT_TRUE(waitUntil([&] { return !held.isNull(); }));
    runTask(controller->refreshList());
    EXPECT_TRUE(controller->explorer().fileList().isEmpty());

    held->write(FakeHttpServer::response(200, "OK", oldAnswer));
    held->disconnectFromHost();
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
        QList<Answer> answers;
        bool withHost;
        QList<Choice> expected;
        QStringList asked;
    };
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
    runTask(controller->askConflicts({ "a", "c" }, QSet<QString> { "a", "c" }));
    EXPECT_EQ(host.conflictsAsked, (QList<std::pair<QString, bool>> { { "a", true }, { "c", false } }));
}
