#include "ui/desktop/desktopexplorerview.h"

#include "files/fileuploaditem.h"
#include "files/nodequaymovermgr.h"
#include "files/nodequaymovermgrs.h"
#include "files/savedirmgr.h"
#include "ui/desktop/explorerpathbar.h"
#include "ui/desktop/fetchprogressdialog.h"

#include "ui/desktop/toastutils.h"
#include "ui/desktop/uploadprogressdialog.h"
#include "ui/explorer/uploadprogresssession.h"

#include "ui/explorer/fileitemlistmodel.h"

#include "tests/support/fakehttpserver.h"
#include "tests/ui/desktop/desktopappfixture.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <QVBoxLayout>

namespace {
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(path.toUtf8());
}

// The default space's explorer filling a plain window.
struct ExplorerViewFixture : DesktopAppFixture
{
    QString folder;
    std::unique_ptr<QWidget> window;
    DesktopExplorerView* view = nullptr;

    void SetUp() override
    {
        DesktopAppFixture::SetUp();
        folder = app->saveDirMgr().defaultItem()->getPath();
        QDir().mkpath(folder);
    }

    void open(QSize size = { 850, 600 })
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = DesktopExplorerView::local(
            context(), FileUri(SaveDirMgr::kDefaultSdId + QLatin1Char(':')), window.get());
        layout->addWidget(view);
        window->resize(size);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    }

    void TearDown() override
    {
        window.reset();
        DesktopAppFixture::TearDown();
    }
};
}

TEST_F(ExplorerViewFixture, GridColumnsFollowTheWindowWidth)
{
    // A folder that fits on one screen and one that needs the scroll bar.
    for (const int files : { 8, 60 }) {
        for (int i = 0; i < files; ++i)
            touch(folder + QStringLiteral("/f%1.txt").arg(i));
        open();
        ASSERT_TRUE(waitUntil([&] { return view->model().rowCount() == files; }));
        ExplorerGridView& grid = view->grid();
        const struct
        {
            int width;
            int columns;
        } cases[] = { { 850, 6 }, { 1000, 7 }, { 600, 4 } };
        for (const auto& c : cases) {
            window->resize(c.width, 600);
            ASSERT_TRUE(waitUntil([&] { return view->controller().columnCount() == c.columns; })) << c.width;
            ASSERT_TRUE(waitUntil([&] {
                return grid.visualRect(view->model().index(c.columns)).top()
                    > grid.visualRect(view->model().index(0)).top();
            })) << c.width;
            const QRect first = grid.visualRect(view->model().index(0));
            const QRect lastInRow = grid.visualRect(view->model().index(c.columns - 1));
            EXPECT_EQ(lastInRow.top(), first.top()) << files << " files, " << c.width << " columns in a row";
            EXPECT_LE(lastInRow.right(), grid.viewport()->width()) << files << " files, " << c.width;
            EXPECT_NEAR(double(first.width()) / first.height(), 0.8, 0.03) << c.width;
        }
        EXPECT_EQ(grid.verticalScrollBar()->isVisible(), files > 8) << files;
    }
}

TEST_F(ExplorerViewFixture, EmptyFolderShowsTheHint)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return view->emptyHint().isVisible(); }));
    EXPECT_EQ(
        view->emptyHint().text(), QStringLiteral("点击右上角添加文件 也可以用拖拽粘贴的方式来添加文件"));
    EXPECT_FALSE(view->grid().isVisible());
    EXPECT_FALSE(view->pathBar().isVisible()) << "no path bar at the root";
}

TEST_F(ExplorerViewFixture, DroppedFilesAreAddedAndFoldersSkipped)
{
    const QString outside = dir.path() + QStringLiteral("/outside");
    touch(outside + QStringLiteral("/one.txt"));
    touch(outside + QStringLiteral("/two.txt"));
    touch(outside + QStringLiteral("/sub/three.txt"));
    open();

    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(outside + QStringLiteral("/one.txt")),
        QUrl::fromLocalFile(outside + QStringLiteral("/sub")),
        QUrl::fromLocalFile(outside + QStringLiteral("/two.txt")) });
    const QPoint at = view->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(view->controller().dragHover()) << "the view is outlined while files hover";
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &drop);
    EXPECT_FALSE(view->controller().dragHover());

    ASSERT_TRUE(waitUntil([&] { return view->model().rowCount() == 2; }));
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    names.sort();
    EXPECT_EQ(names, (QStringList { "one.txt", "two.txt" }));
    EXPECT_TRUE(waitUntil(
        [&] { return ToastUtils::currentToastText(view) == QStringLiteral("目前暂时不支持复制文件夹"); }));
    EXPECT_TRUE(view->grid().isVisible());
}

TEST_F(ExplorerViewFixture, PathBarShowsTheWayBackToTheRoot)
{
    touch(folder + QStringLiteral("/a/b/c.txt"));
    open();
    ASSERT_TRUE(waitUntil([&] { return view->model().rowCount() == 1; }));
    view->controller().onFileItemDoubleTap(0);
    ASSERT_TRUE(waitUntil(
        [&] { return view->model().rowCount() == 1 && view->model().item(0).uri.getFilename() == "b"; }));
    EXPECT_TRUE(view->pathBar().isVisible());
    view->controller().onFileItemDoubleTap(0);
    ASSERT_TRUE(waitUntil([&] { return view->pathBar().entries().size() == 3; }));
    EXPECT_EQ(view->pathBar().texts(), (QStringList { "/", ">", "a", ">", "b" }));
}

TEST_F(ExplorerViewFixture, CtrlVOnTheGridPastesTheClipboardFiles)
{
    const QString outside = dir.path() + QStringLiteral("/outside/pasted.txt");
    touch(outside);
    touch(folder + QStringLiteral("/here.txt"));
    open();
    ASSERT_TRUE(waitUntil([&] { return view->model().rowCount() == 1; }));
    clipboard.urls = { QUrl::fromLocalFile(outside) };
    QTest::keyPress(&view->grid(), Qt::Key_Control, Qt::ControlModifier);
    QTest::keyClick(&view->grid(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyRelease(&view->grid(), Qt::Key_Control, Qt::NoModifier);
    ASSERT_TRUE(waitUntil([&] { return view->model().rowCount() == 2; }));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/pasted.txt")));
}

TEST_F(ExplorerViewFixture, LocalFetchClosesItsDialogAndHandsOverThePaths)
{
    touch(folder + QStringLiteral("/a.txt"));
    open();
    ASSERT_TRUE(waitUntil([&] { return view->model().rowCount() == 1; }));
    std::optional<QStringList> received;
    view->controller().reqFiles(
        view->controller().explorer().fileList(), [&](QStringList paths) { received = paths; });
    ASSERT_TRUE(waitUntil([&] { return received.has_value(); }));
    ASSERT_EQ(received->size(), 1);
    EXPECT_EQ(QFileInfo(received->at(0)).canonicalFilePath(),
        QFileInfo(folder + QStringLiteral("/a.txt")).canonicalFilePath());
    EXPECT_TRUE(waitUntil([&] { return window->findChildren<FetchProgressDialog*>().isEmpty(); }));
}

// Uploads to a peer that stopped reading: the dialog never holds the window.
// "在后台进行" (and Escape) leave the uploads running in the transfer list;
// "取消" stops them.
TEST_F(ExplorerViewFixture, UploadDialogLetsGoOfAStalledPeer)
{
    FakeHttpServer peer(QStringLiteral("127.0.11.7"));
    peer.setStallAfterHeaders(true);
    TransferNode node;
    node.nodeUuid = QStringLiteral("stalled");
    node.nodeAddress = peer.url();
    NodeQuaymoverMgr& mgr = app->transferMgrs().getTransferMgr(node);
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(16 * 1024 * 1024, 'x'));
    }
    open();
    enum class Leave { Background, Escape, Cancel };
    for (const Leave leave : { Leave::Background, Leave::Escape, Leave::Cancel }) {
        SCOPED_TRACE(int(leave));
        const auto items = mgr.getAndUploadFiles({ big, big }, QStringLiteral("sddefault:"));
        bool onDone = false;
        auto* dialog = new UploadProgressDialog(
            window.get(), std::make_shared<UploadProgressSession>(items, [&] { onDone = true; }));
        dialog->open();
        QPointer<UploadProgressDialog> shown(dialog);
        ASSERT_TRUE(waitUntil([&] { return items[0]->current() > 0; }));
        EXPECT_EQ(dialog->statusAt(1), QStringLiteral("等待添加中"));
        switch (leave) {
        case Leave::Background:
            dialog->backgroundButton()->click();
            break;
        case Leave::Escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case Leave::Cancel:
            dialog->cancelButton()->click();
            break;
        }
        ASSERT_TRUE(waitUntil([&] { return !shown; }));
        if (leave == Leave::Cancel) {
            for (const auto& item : items)
                EXPECT_TRUE(waitUntil([&] { return item->failure() == TransferFailure::Cancelled; }));
            EXPECT_TRUE(onDone);
            continue;
        }
        EXPECT_EQ(
            ToastUtils::currentToastText(window.get()), QStringLiteral("上传在后台继续，可在传输列表中查看"));
        EXPECT_TRUE(items[0]->isRunning()) << "it goes on without the dialog";
        EXPECT_FALSE(onDone);
        for (const auto& item : items)
            item->cancel();
        EXPECT_TRUE(waitUntil([&] { return onDone; })) << "once the last upload ended";
    }
    EXPECT_EQ(mgr.items().size(), 6) << "every upload is in the transfer list";
}
