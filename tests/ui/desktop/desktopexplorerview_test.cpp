/*
 * Drives the desktop explorer with real clicks, keys and drops, and checks the outcome in the
 * widgets, the model and the files on disk. One fixture shows a local folder, the other the page
 * of a peer played by a fake HTTP server. Listings, uploads and dialogs finish in the event loop,
 * so the tests wait for a visible state before they act on it or compare. Both fixtures destroy
 * their window before the application its views work on.
 */
#include "ui/desktop/explorer/desktopexplorerview.h"

#include "core/errorreporter.h"
#include "files/fileuploaditem.h"
#include "files/nodequaymovermgr.h"
#include "files/nodequaymovermgrs.h"
#include "files/savedirmgr.h"
#include "peers/transfernodemgr.h"
#include "ui/desktop/explorer/explorerpathbar.h"
#include "ui/desktop/explorer/fetchprogressdialog.h"
#include "ui/desktop/explorer/nodeitempage.h"
#include "ui/desktop/explorer/uploadprogressdialog.h"
#include "ui/desktop/kit/alertdialog.h"
#include "ui/desktop/kit/loadingoverlay.h"
#include "ui/desktop/kit/textinputdialog.h"
#include "ui/desktop/kit/toastutils.h"
#include "ui/desktop/kit/windowlayer.h"
#include "ui/explorer/uploadprogresssession.h"

#include "ui/explorer/fileitemlistmodel.h"

#include "tests/support/fakehttpserver.h"
#include "tests/ui/desktop/desktopappfixture.h"
#include "tests/ui/desktop/dialogprobes.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Makes the missing parent folders too, so one call for "/a/b/c.txt" also yields the folders a and
// b. The file holds its own path and is therefore never empty. A failed ASSERT returns from this
// helper only; the calling test goes on.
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
        // A test that writes no file still gets a folder to open. mkpath also succeeds when the
        // folder is already there.
        QDir().mkpath(folder);
    }

    // Waits for the window only, not for the listing: callers wait for the row count they expect.
    // A second call replaces the window and deletes the former one together with its view, so no
    // reference to the old grid may be kept across it.
    void open(QSize size = { 850, 600 })
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // Without margins the view is as wide as the window, which the widths and column counts in
        // the tests rely on.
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
        // The window owns the view, and the view uses the application that the base TearDown
        // destroys, so the window has to go first.
        window.reset();
        DesktopAppFixture::TearDown();
    }

    QStringList selectedNames() const
    {
        QStringList names;
        for (const FileItem& item : view->controller().selectedItems())
            names.append(item.uri.getFilename());
        // Sorted by name, so expected lists do not depend on the order in which tiles were
        // selected.
        names.sort();
        return names;
    }

    int rowNamed(const QString& name) const
    {
        for (int row = 0; row < view->model().rowCount(); ++row) {
            if (view->model().item(row).uri.getFilename() == name)
                return row;
        }
        // No such row. tileCentre would turn this into an invalid index without a tile, so a name
        // must be listed before it is clicked.
        return -1;
    }

    QPoint tileCentre(const QString& name) const
    {
        // The centre is in viewport coordinates, which is why clicks go to the grid's viewport and
        // not to the grid.
        return view->grid().visualRect(view->model().index(rowNamed(name))).center();
    }

    // A press on the tile as a person's click, with the modifiers held.
    void clickTile(const QString& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(view->grid().viewport(), Qt::LeftButton, modifiers, tileCentre(name));
    }

    // An overlay that was never made and one that is hidden both count as not loading.
    bool loading() const
    {
        auto* overlay = WindowLayer::find<LoadingOverlay>(window.get());
        return overlay && overlay->isVisible();
    }

    // The open question's text is `text`.
    bool asks(const QString& text) const
    {
        auto* dialog = openDialog<AlertDialog>(window.get());
        if (!dialog)
            return false;
        // The labels are compared by their whole text, so a question about two items does not pass
        // for one about a single file.
        const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
        return std::any_of(
            labels.cbegin(), labels.cend(), [&](QLabel* label) { return label->text() == text; });
    }
};

// Sends one mouse event straight to the widget, handled before the call returns. `button` is the
// one that caused the event and `held` those down after it: a press has left in both, a move has
// no button but left held, a release has left as button and none held. `at` is relative to the
// target.
void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, modifiers);
    QCoreApplication::sendEvent(target, &event);
}
}

TEST_F(ExplorerViewFixture, GridColumnsFollowTheWindowWidth)
{
    // A folder that fits on one screen and one that needs the scroll bar.
    for (const int files : { 8, 60 }) {
        // The second round writes f0 to f7 again and adds f8 to f59, so the folder then holds 60
        // files, not 68.
        for (int i = 0; i < files; ++i)
            touch(folder + QStringLiteral("/f%1.txt").arg(i));
        open();
        ASSERT_TRUE(waitUntil([&] { return view->model().rowCount() == files; }));
        ExplorerGridView& grid = view->grid();
        // Eight files are just enough for the widest case: with 7 columns, index 7 is the one tile
        // left for the second line. The order makes the window grow first and then shrink.
        const struct
        {
            int width;
            int columns;
        } cases[] = { { 850, 6 }, { 1000, 7 }, { 600, 4 } };
        for (const auto& c : cases) {
            window->resize(c.width, 600);
            ASSERT_TRUE(waitUntil([&] { return view->controller().columnCount() == c.columns; })) << c.width;
            // The column count alone does not prove that the tiles have moved. Index `columns` is
            // the first tile of the second line, so at 850 the wait is for tile 6 to lie below
            // tile 0.
            ASSERT_TRUE(waitUntil([&] {
                return grid.visualRect(view->model().index(c.columns)).top()
                    > grid.visualRect(view->model().index(0)).top();
            })) << c.width;
            const QRect first = grid.visualRect(view->model().index(0));
            // The last tile of the first line, for example index 5 with 6 columns. It must share
            // the line with tile 0 and end inside the viewport, also when the scroll bar takes
            // some of the width.
            const QRect lastInRow = grid.visualRect(view->model().index(c.columns - 1));
            EXPECT_EQ(lastInRow.top(), first.top()) << files << " files, " << c.width << " columns in a row";
            EXPECT_LE(lastInRow.right(), grid.viewport()->width()) << files << " files, " << c.width;
            // Tiles keep a width of about four fifths of their height; 0.77 to 0.83 passes, which
            // leaves room for rounding to whole pixels.
            EXPECT_NEAR(double(first.width()) / first.height(), 0.8, 0.03) << c.width;
        }
        // Checked at the last width, 600, with 4 columns: 8 files make 2 lines and need no scroll
        // bar, 60 make 15 lines and do.
        EXPECT_EQ(grid.verticalScrollBar()->isVisible(), files > 8) << files;
    }
}

TEST_F(ExplorerViewFixture, EmptyFolderShowsTheHint)
{
    open();
    // The wait is for the hint and not for a row count, because zero rows would also be true
    // before the folder has been listed.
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

    // The drag events keep only a pointer to the mime data, so it has to outlive both of them.
    QMimeData mime;
    // The folder stands between the two files, so the test also shows that skipping it does not
    // end the adding early.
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
    // The disk is checked besides the model: had the folder been copied, "sub" would be a third
    // entry here.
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
    // The only row is the folder "a", so row 0 opens it; the same holds one level down for "b".
    view->controller().onFileItemDoubleTap(0);
    // Both the root and "a" list exactly one row, so the count cannot tell them apart. The name
    // "b" shows that the listing of "a" has arrived.
    ASSERT_TRUE(waitUntil(
        [&] { return view->model().rowCount() == 1 && view->model().item(0).uri.getFilename() == "b"; }));
    EXPECT_TRUE(view->pathBar().isVisible());
    view->controller().onFileItemDoubleTap(0);
    // Three entries are the root, "a" and "b". texts() also has the two separators between them,
    // hence five strings below.
    ASSERT_TRUE(waitUntil([&] { return view->pathBar().entries().size() == 3; }));
    EXPECT_EQ(view->pathBar().texts(), (QStringList { "/", ">", "a", ">", "b" }));
}

TEST_F(ExplorerViewFixture, CtrlVOnTheGridPastesTheClipboardFiles)
{
    const QString outside = dir.path() + QStringLiteral("/outside/pasted.txt");
    touch(outside);
    // An empty folder hides the grid, so one file has to be there for the grid to take the keys.
    touch(folder + QStringLiteral("/here.txt"));
    open();
    ASSERT_TRUE(waitUntil([&] { return view->model().rowCount() == 1; }));
    clipboard.urls = { QUrl::fromLocalFile(outside) };
    // Control goes down and up as keys of its own around the V, the way a keyboard sends the
    // shortcut.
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
    // Empty until the callback runs, which keeps "not called yet" apart from "called with no
    // paths".
    std::optional<QStringList> received;
    view->controller().reqFiles(
        view->controller().explorer().fileList(), [&](QStringList paths) { received = paths; });
    ASSERT_TRUE(waitUntil([&] { return received.has_value(); }));
    ASSERT_EQ(received->size(), 1);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, and then one file has two spellings.
    EXPECT_EQ(QFileInfo(received->at(0)).canonicalFilePath(),
        QFileInfo(folder + QStringLiteral("/a.txt")).canonicalFilePath());
    // The dialog may be deleted only after the paths were handed over, so this waits instead of
    // checking once.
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
        // The block closes the file, so that its 16 MiB are written out before an upload reads
        // them.
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(16 * 1024 * 1024, 'x'));
    }
    open();
    enum class Leave { Background, Escape, Cancel };
    for (const Leave leave : { Leave::Background, Leave::Escape, Leave::Cancel }) {
        SCOPED_TRACE(int(leave));
        // The same file is uploaded twice. The first upload hangs on the silent peer, which keeps
        // the second one waiting in the queue with a status the test can read.
        const auto items = mgr.getAndUploadFiles({ big, big }, QStringLiteral("sddefault:"));
        // The session's callback holds a reference to this local, so each round has to see its
        // uploads end before it finishes.
        bool onDone = false;
        auto* dialog = new UploadProgressDialog(
            window.get(), std::make_shared<UploadProgressSession>(items, [&] { onDone = true; }));
        dialog->open();
        // Turns null when the dialog is deleted, so the wait below is for its destruction and not
        // merely for it to be hidden.
        QPointer<UploadProgressDialog> shown(dialog);
        // Before its bytes the upload asks the peer how much it holds, which
        // a stalled peer does not answer either.
        ASSERT_TRUE(waitUntil([&] { return items[0]->isRunning(); }));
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
            // Both must end as cancelled, the one that was running and the one that never got its
            // turn.
            for (const auto& item : items)
                EXPECT_TRUE(waitUntil([&] { return item->failure() == TransferFailure::Cancelled; }));
            EXPECT_TRUE(onDone);
            continue;
        }
        EXPECT_EQ(
            ToastUtils::currentToastText(window.get()), QStringLiteral("上传在后台继续，可在传输列表中查看"));
        EXPECT_TRUE(items[0]->isRunning()) << "it goes on without the dialog";
        EXPECT_FALSE(onDone);
        // Nothing else would end these uploads, as the peer stays silent. Cancelling them brings
        // the callback while `onDone` still exists and leaves no running upload to the next round.
        for (const auto& item : items)
            item->cancel();
        EXPECT_TRUE(waitUntil([&] { return onDone; })) << "once the last upload ended";
    }
    // Three rounds of two uploads each. Cancelled ones stay in the list as well.
    EXPECT_EQ(mgr.items().size(), 6) << "every upload is in the transfer list";
}

TEST_F(ExplorerViewFixture, KeysAndTheBackButton)
{
    touch(folder + QStringLiteral("/a.txt"));
    touch(folder + QStringLiteral("/b.txt"));
    touch(folder + QStringLiteral("/sub/inner.txt"));
    QDir().mkpath(folder + QStringLiteral("/empty"));
    open();
    // Only an active window has a focus widget, and the keys below are sent to that widget.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(waitUntil([&] { return view->model().rowCount() == 4; }));
    const QString root = SaveDirMgr::kDefaultSdId + QLatin1Char(':');

    // Each case starts at `start` with `select` clicked, presses the key on
    // whatever has the focus, and checks what follows.
    const struct
    {
        const char* label;
        QString start;
        QStringList select;
        std::function<void(QWidget*)> press;
        std::function<bool()> done;
    } cases[] = {
        { "Ctrl+A selects all", root, {},
            [](QWidget* w) { QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier); },
            [&] {
                return selectedNames() == QStringList { "a.txt", "b.txt", "empty", "sub" };
            } },
        { "F2 renames", root, { "b.txt" }, [](QWidget* w) { QTest::keyClick(w, Qt::Key_F2); },
            [&] {
                auto* dialog = openDialog<TextInputDialog>(window.get());
                return dialog
                    && dialog->findChild<QPlainTextEdit*>()->toPlainText() == QStringLiteral("b.txt");
            } },
        { "Delete asks first", root, { "a.txt", "b.txt" },
            [](QWidget* w) { QTest::keyClick(w, Qt::Key_Delete); },
            [&] { return asks(QStringLiteral("删除 “a.txt” 等 2 项?")); } },
        { "Enter opens", root, { "sub" }, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); },
            [&] {
                return view->controller().explorer().currentDir().uri() == root + QStringLiteral("/sub");
            } },
        { "Backspace goes up", root + QStringLiteral("/sub"), {},
            [](QWidget* w) { QTest::keyClick(w, Qt::Key_Backspace); },
            [&] { return view->controller().explorer().currentDir().uri() == root; } },
        { "Alt+Left goes up", root + QStringLiteral("/sub"), {},
            [](QWidget* w) { QTest::keyClick(w, Qt::Key_Left, Qt::AltModifier); },
            [&] { return view->controller().explorer().currentDir().uri() == root; } },
        { "the back button goes up", root + QStringLiteral("/sub"), {},
            [&](QWidget*) {
                // The click goes to the grid's viewport, which is the visible part of the view
                // while a folder has files.
                QTest::mouseClick(view->grid().viewport(), Qt::BackButton, Qt::NoModifier, QPoint(5, 5));
            },
            [&] { return view->controller().explorer().currentDir().uri() == root; } },
        { "the back button over an empty folder goes up", root + QStringLiteral("/empty"), {},
            [&](QWidget*) {
                // In an empty folder the grid is hidden, so the hint is what lies under the
                // pointer and has to handle the back button itself.
                QTest::mouseClick(&view->emptyHint(), Qt::BackButton, Qt::NoModifier, QPoint(5, 5));
            },
            [&] { return view->controller().explorer().currentDir().uri() == root; } },
        { "Backspace in an empty folder goes up", root + QStringLiteral("/empty"), {},
            [](QWidget* w) { QTest::keyClick(w, Qt::Key_Backspace); },
            [&] { return view->controller().explorer().currentDir().uri() == root; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A case may begin where the one before it ended: "Enter opens" leaves the explorer in
        // "/sub", where "Backspace goes up" starts.
        if (view->controller().explorer().currentDir().uri() != c.start) {
            // The folder change runs on by itself, so the wait checks both the new address and
            // that the loading overlay is gone.
            startDetached(view->controller().onChangeFolder(FileUri(c.start)));
            ASSERT_TRUE(waitUntil(
                [&] { return view->controller().explorer().currentDir().uri() == c.start && !loading(); }));
        }
        // A folder with files shows the grid, an empty one the hint; either means the listing is
        // on screen.
        ASSERT_TRUE(waitUntil(
            [&] { return (view->grid().isVisible() || view->emptyHint().isVisible()) && !loading(); }));
        // Ctrl clicks add to the selection, so what an earlier case left selected, such as
        // everything after Ctrl+A, has to go first.
        view->controller().clearAllSelected();
        for (const QString& name : c.select)
            clickTile(name, Qt::ControlModifier);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // Focus must have come back to the explorer after the previous case's dialog or folder
        // change; otherwise the key would test some other widget.
        ASSERT_TRUE(focused == view || view->isAncestorOf(focused)) << "the explorer has the focus";
        c.press(focused);
        EXPECT_TRUE(waitUntil(c.done));
        // The F2 and Delete cases leave a dialog open. It has to be gone before the next case, or
        // it would keep the focus.
        if (auto* dialog = openDialog<CardDialog>(window.get()))
            dialog->close();
        ASSERT_TRUE(waitUntil([&] { return !openDialog<CardDialog>(window.get()); }));
    }
}

TEST_F(ExplorerViewFixture, DeleteNamesWhatItDeletesAndDefaultsToCancel)
{
    touch(folder + QStringLiteral("/a.txt"));
    touch(folder + QStringLiteral("/b.txt"));
    open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(waitUntil([&] { return view->model().rowCount() == 2; }));

    clickTile(QStringLiteral("a.txt"));
    // Shift extends the selection from a.txt to b.txt, which gives the two items the question
    // counts.
    clickTile(QStringLiteral("b.txt"), Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return asks(QStringLiteral("删除 “a.txt” 等 2 项?")); }));
    // Return presses the button that has the focus, so a focused "取消" means that a hasty Return
    // deletes nothing.
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(), QStringLiteral("取消"));
    QTest::keyClick(focused, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !openDialog<AlertDialog>(window.get()); }));
    // Cancelling changes nothing a test could wait for, so queued events get a turn before the
    // files are checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/a.txt")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/b.txt")));

    // A plain click replaces the selection of two, which the cancelled question left in place, so
    // the next question names b.txt alone.
    clickTile(QStringLiteral("b.txt"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return asks(QStringLiteral("删除 “b.txt”?")); }));
    ASSERT_TRUE(clickButton(openDialog<AlertDialog>(window.get()), QStringLiteral("删除")));
    ASSERT_TRUE(waitUntil([&] { return view->model().rowCount() == 1; }));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/b.txt")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/a.txt")));
}

TEST_F(ExplorerViewFixture, RubberBandSelectsTheTilesItTouches)
{
    for (int i = 0; i < 8; ++i)
        touch(folder + QStringLiteral("/f%1.txt").arg(i));
    open();
    ASSERT_TRUE(waitUntil([&] { return view->model().rowCount() == 8; }));
    // The positions below assume f0 to f5 in the first line and f6 and f7 in the second.
    ASSERT_EQ(view->controller().columnCount(), 6);
    QWidget* viewport = view->grid().viewport();
    // Six tiles in the first line, two in the second: right of f7 is empty.
    const QRect f7 = view->grid().visualRect(view->model().index(7));
    // Ten pixels right of f7 is the start of each band. The check below makes sure that no tile is
    // there, since a press on a tile would not begin a band.
    const QPoint empty(f7.right() + 10, f7.center().y());
    ASSERT_FALSE(view->grid().indexAt(empty).isValid());

    // Drags from `empty` to `to` as press, two moves and release, with the modifiers held
    // throughout.
    auto band = [&](QPoint to, Qt::KeyboardModifiers modifiers) {
        sendMouse(viewport, QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton, modifiers);
        // Half-way first: the band follows the pointer.
        sendMouse(viewport, QEvent::MouseMove, (empty + to) / 2, Qt::NoButton, Qt::LeftButton, modifiers);
        sendMouse(viewport, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
        sendMouse(viewport, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    };
    // Up and left to f1: f1 and f2 above, f7 beside the start.
    band(tileCentre(QStringLiteral("f1.txt")), Qt::NoModifier);
    // f7 stands below f1, and the band starts below f2. It therefore spans the second and third
    // columns: f1 and f2 in the first line, and only f7 in the second.
    EXPECT_EQ(selectedNames(), (QStringList { "f1.txt", "f2.txt", "f7.txt" }));
    // With Ctrl the band adds to what was selected.
    band(tileCentre(QStringLiteral("f4.txt")), Qt::ControlModifier);
    // This band touches f2, f3 and f4. f2 was already selected and stays so: Ctrl adds and does
    // not toggle, and f1 and f7 are kept from the first band.
    EXPECT_EQ(selectedNames(), (QStringList { "f1.txt", "f2.txt", "f3.txt", "f4.txt", "f7.txt" }));
    // A plain press on empty space starts over.
    sendMouse(viewport, QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, empty, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(selectedNames().isEmpty());
}

namespace {
// A peer whose default space holds two files and a picture, served by a
// fake on 127.0.0.31 that can go silent (every request dropped unanswered),
// and its page in a window. The picture's thumbnail is held unanswered
// while the peer speaks.
struct OfflinePageFixture : DesktopAppFixture
{
    FakeHttpServer peer { QStringLiteral("127.0.0.31") };
    // Read for each request, so a test can stop and restart the peer while the page is open.
    bool silent = false;
    // Guarded pointers, because a socket may be deleted while it is still in this list.
    QList<QPointer<QTcpSocket>> heldThumbnails;
    std::shared_ptr<TransferNodeWrap> wrap = std::make_shared<TransferNodeWrap>();
    std::unique_ptr<QWidget> window;
    NodeItemPage* page = nullptr;

    void SetUp() override
    {
        DesktopAppFixture::SetUp();
        peer.setHandler([this](const FakeHttpServer::Request& request, QTcpSocket& socket) {
            if (silent) {
                // Closes the connection without a reply, so the request fails at once instead of
                // waiting for a timeout.
                socket.abort();
                return;
            }
            if (request.path.endsWith("/getFileThumb")) {
                // Nothing is written and the connection stays open, so the thumbnail request
                // remains pending until stopPeer breaks it off.
                heldThumbnails.append(&socket);
                return;
            }
            // The reply to the other routes: success without data. Only the file list fills in
            // "data".
            nlohmann::ordered_json body { { "code", 200 }, { "message", "" }, { "data", nullptr } };
            if (request.path.endsWith("/getFileList")) {
                body["data"] = nlohmann::ordered_json::array();
                for (const char* name : { "one.txt", "pic.png", "two.txt" })
                    body["data"].push_back(
                        FileItem { FileUri(QStringLiteral("sddefault:/") + QLatin1String(name)), false, 3 }
                            .toJson());
            }
            socket.write(FakeHttpServer::response(200, "OK", QByteArray::fromStdString(body.dump())));
            // Closes only after the pending bytes of the reply have been sent, unlike the abort
            // above.
            socket.disconnectFromHost();
        });
        // The node is filled in before the page is made, because the page starts listing it
        // without being asked.
        wrap->transferNode->nodeUuid = QStringLiteral("peer");
        wrap->transferNode->nodeName = QStringLiteral("Peer");
        wrap->transferNode->nodeAddress = peer.url();
        wrap->transferNode->canRecv = true;
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new NodeItemPage(context(), wrap, window.get());
        layout->addWidget(page);
        window->resize(850, 600);
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        DesktopAppFixture::TearDown();
    }

    DesktopExplorerView& view() const { return *page->explorerView(); }
    // Counts from the start of the test and includes requests that were dropped unanswered, so
    // tests compare the count before and after a step.
    int requestsTo(const QByteArray& route) const
    {
        return int(std::count_if(peer.requests.cbegin(), peer.requests.cend(),
            [&](const FakeHttpServer::Request& request) { return request.path.endsWith(route); }));
    }
    int listings() const { return requestsTo("/getFileList"); }
    // The peer stops: what it was still answering breaks off too.
    void stopPeer()
    {
        // Set before the sockets are aborted, so that a request sent in response to the broken
        // connection is dropped as well.
        silent = true;
        for (const QPointer<QTcpSocket>& socket : std::as_const(heldThumbnails)) {
            if (socket)
                socket->abort();
        }
    }
    bool loading() const
    {
        auto* overlay = WindowLayer::find<LoadingOverlay>(window.get());
        return overlay && overlay->isVisible();
    }
    // The toolbar's buttons that are on.
    QStringList enabledActions() const
    {
        QStringList names;
        for (auto* button : page->findChildren<QToolButton*>()) {
            // Buttons without an object name are left out, as they could not be told apart in the
            // list.
            if (button->isEnabled() && !button->objectName().isEmpty())
                names.append(button->objectName());
        }
        names.sort();
        return names;
    }
    bool showsOffline() const
    {
        // Being offline is the whole picture: the page with its label and "重试", neither grid nor
        // hint behind it, and no named toolbar button that still works.
        const QList<QLabel*> labels = view().offlinePage().findChildren<QLabel*>();
        return view().offlinePage().isVisible() && !view().grid().isVisible()
            && !view().emptyHint().isVisible()
            && std::any_of(labels.cbegin(), labels.cend(),
                [](QLabel* label) { return label->text() == QStringLiteral("设备已离线"); })
            && view().retryButton().text() == QStringLiteral("重试") && enabledActions().isEmpty();
    }
    bool showsFiles() const
    {
        // Three rows match the three names the peer serves, and the four actions are in the sorted
        // order enabledActions returns.
        return view().grid().isVisible() && view().model().rowCount() == 3
            && !view().offlinePage().isVisible()
            && enabledActions() == QStringList { "newFolder", "refresh", "spaceDropDownButton", "upload" };
    }
};
}

TEST_F(OfflinePageFixture, PeerThatStopsShowsOfflineUntilItAnswersAgain)
{
    // The wait includes a held thumbnail, so that stopPeer has an unanswered request to break off.
    ASSERT_TRUE(waitUntil([&] { return showsFiles() && !loading() && !heldThumbnails.isEmpty(); }))
        << enabledActions().join(',').toStdString();

    // The peer stops: the next listing gets no answer.
    stopPeer();
    page->findChild<QToolButton*>(QStringLiteral("refresh"))->click();
    ASSERT_TRUE(waitUntil([&] { return showsOffline() && !loading(); }));
    EXPECT_TRUE(ToastUtils::currentToastText(window.get()).isEmpty())
        << "the page says it, no message besides";
    // Nor is the silent peer asked for the thumbnail it never sent, over
    // and over (a failed one is asked again after 200 ms while shown).
    QTest::qWait(1000);
    const int thumbnailAsks = requestsTo("/getFileThumb");
    // The first second lets requests already under way finish, the next must add none. Asking
    // again every 200 ms would add about five.
    QTest::qWait(1000);
    EXPECT_EQ(requestsTo("/getFileThumb"), thumbnailAsks);

    // Retrying while it is still silent changes nothing.
    const int tried = listings();
    view().retryButton().click();
    // One click makes exactly one listing request. Waiting for the count first matters, because
    // the page looks offline before the retry as well as after it.
    ASSERT_TRUE(waitUntil([&] { return listings() == tried + 1 && !loading(); }));
    EXPECT_TRUE(showsOffline());

    // Back: "重试" lists the folder again.
    silent = false;
    view().retryButton().click();
    ASSERT_TRUE(waitUntil([&] { return showsFiles() && !loading(); }));

    // The node list's word counts too: offline at once, without a request...
    const int before = listings();
    // Reaching the limit marks the peer offline although it answers, and the page hears of it
    // through the update call below.
    wrap->syncFailCount = TransferNodeWrap::kOfflineFailCount;
    app->nodeMgr().onNodeListContextUpdate();
    // Checked without waiting: the page has to change within the update call itself.
    EXPECT_TRUE(showsOffline());
    // ...and back online, the page lists the folder by itself.
    wrap->syncFailCount = 0;
    app->nodeMgr().onNodeListContextUpdate();
    ASSERT_TRUE(waitUntil([&] { return showsFiles() && !loading(); }));
    // The count was taken before going offline, so one more listing means that the offline step
    // sent none and the return sent a single one.
    EXPECT_EQ(listings(), before + 1);
}
