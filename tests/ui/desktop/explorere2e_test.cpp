/*
 * Drives the desktop window end to end against two separate peer processes on loopback.
 * ExplorerE2e starts the peers and offers helpers that answer dialogs, wait on the window and look
 * up rows; the single test uses them to connect, then upload, rename, delete and download on the
 * first peer. Most results are checked twice, in the model or dialogs of the window and as files
 * on disk. The stages share one view and the same folders, so each starts from what the one before
 * left and they can't be reordered alone.
 */
#include "peers/iputils.h"
#include "peers/transfernodemgr.h"
#include "ui/desktop/devices/mainselectednavcontroller.h"
#include "ui/desktop/explorer/conflictdialog.h"
#include "ui/desktop/explorer/desktopexplorerview.h"
#include "ui/desktop/explorer/nodeitempage.h"
#include "ui/desktop/explorer/uploadprogressdialog.h"
#include "ui/desktop/kit/alertdialog.h"
#include "ui/desktop/kit/loadingoverlay.h"
#include "ui/desktop/kit/textinputdialog.h"
#include "ui/desktop/kit/toastutils.h"
#include "ui/desktop/kit/windowlayer.h"
#include "ui/explorer/fileitemlistmodel.h"

#include "tests/support/nodeprocess.h"
#include "tests/ui/desktop/dialogprobes.h"
#include "tests/ui/desktop/mainpagefixture.h"

#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {
// Limit for waits whose outcome depends on a peer. Waits for a change inside the window alone
// leave it out and take waitUntil's default.
constexpr int kNetworkWaitMs = 15000;

// Fills in whichever field the prompt has and confirms it. The ASSERT returns from this helper
// only, so callers still wait for the effect of the answer.
void answer(TextInputDialog* dialog, const QString& text)
{
    // The password prompt's field is a masked line.
    if (auto* line = dialog->findChild<QLineEdit*>())
        line->setText(text);
    else
        dialog->findChild<QPlainTextEdit*>()->setPlainText(text);
    ASSERT_TRUE(clickButton(dialog, QStringLiteral("确定")));
}

// A window that has no overlay and one whose overlay is hidden both count as not shown.
bool overlayShown(QWidget* window)
{
    auto* overlay = WindowLayer::find<LoadingOverlay>(window);
    return overlay && overlay->isVisible();
}

// A file that can't be opened reads as a marker text, so it differs from an empty file and from
// every content this test expects.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString& folder)
{
    // QDir::Hidden is not set, so hidden entries are left out of the comparisons.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Sorting by character code gives the order the expected lists are written in: "blob.bin"
    // comes before "blob_1.bin" because '.' is less than '_'.
    names.sort();
    return names;
}

// The UI node in this process with its main window, and two headless peers
// on loopback: the first asks for a password, the second does not.
struct ExplorerE2e : MainWindowFixture
{
    QTemporaryDir peer1Dir;
    QTemporaryDir peer2Dir;
    // The peers need different addresses, since listedPeer tells them apart by IP alone.
    const QString peer1Ip = QStringLiteral("127.0.0.81");
    const QString peer2Ip = QStringLiteral("127.0.0.82");
    std::unique_ptr<NodeProcess> peer1;
    std::unique_ptr<NodeProcess> peer2;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        peer1 = std::make_unique<NodeProcess>(peer1Dir.path(),
            QStringList { QStringLiteral("--interfaces"), QStringLiteral("lo=") + peer1Ip,
                QStringLiteral("--node-password"), QStringLiteral("pw") });
        peer2 = std::make_unique<NodeProcess>(
            peer2Dir.path(), QStringList { QStringLiteral("--interfaces"), QStringLiteral("lo=") + peer2Ip });
        // Both processes are created before either is waited for. The address line marks a peer as
        // ready, and the test later reads the second peer's address from the same output.
        ASSERT_TRUE(peer1->waitForOutput(QStringLiteral("address: "))) << peer1->output().toStdString();
        ASSERT_TRUE(peer2->waitForOutput(QStringLiteral("address: "))) << peer2->output().toStdString();
    }

    void TearDown() override
    {
        // The window's explorer may still talk to the peers: close it first.
        window.reset();
        // TearDown also runs when SetUp stopped at an ASSERT, so either pointer may still be null
        // here, which reset accepts.
        peer1.reset();
        peer2.reset();
        MainWindowFixture::TearDown();
    }

    std::shared_ptr<TransferNodeWrap> listedPeer(const QString& ip)
    {
        // The leading :: is required: the member hides the free function of the same name.
        return ::listedPeer(app->nodeMgr(), ip);
    }

    // Types text into the add button's dialog, then answers each password
    // prompt in turn, until "连接成功" and the peer at ip is listed.
    void connectThroughAddButton(const QString& text, const QStringList& passwords, const QString& ip)
    {
        auto* add = page->findChild<QToolButton*>(QStringLiteral("addDevice"));
        ASSERT_NE(add, nullptr);
        add->click();
        // QPointer turns null once the dialog is destroyed, which is how the loop below tells a
        // new prompt from the one just answered. The dialog is looked up without a wait, so the
        // click must have opened it before returning.
        QPointer<TextInputDialog> previous = openDialog<TextInputDialog>(window.get());
        ASSERT_NE(previous, nullptr);
        answer(previous, text);
        for (const QString& password : passwords) {
            // Without the check on previous, the old dialog could be found again and given the
            // password. With an empty password list the loop is skipped and success is expected
            // straight after the address.
            ASSERT_TRUE(waitUntil(
                [&] {
                    return !previous && openDialog<TextInputDialog>(window.get())
                        && !overlayShown(window.get());
                },
                kNetworkWaitMs))
                << "no password prompt";
            previous = openDialog<TextInputDialog>(window.get());
            answer(previous, password);
        }
        // The toast alone is not enough: one left by an earlier connection has the same text, so
        // the peer at ip must be listed as well.
        ASSERT_TRUE(waitUntil(
            [&] {
                return ToastUtils::currentToastText(window.get()) == QStringLiteral("连接成功")
                    && listedPeer(ip) && !overlayShown(window.get());
            },
            kNetworkWaitMs))
            << ToastUtils::currentToastText(window.get()).toStdString();
    }

    // The row of the shown folder named name, -1 when absent.
    static int rowNamed(DesktopExplorerView* view, const QString& name)
    {
        // Rows shift as files come and go, so callers look a name up again before each use instead
        // of keeping the number.
        for (int row = 0; row < view->model().rowCount(); ++row) {
            if (view->model().item(row).uri.getFilename() == name)
                return row;
        }
        return -1;
    }

    static QStringList shownNames(DesktopExplorerView* view)
    {
        QStringList names;
        for (int row = 0; row < view->model().rowCount(); ++row)
            names.append(view->model().item(row).uri.getFilename());
        // Sorted so that comparisons don't depend on the order in which the view shows its rows.
        names.sort();
        return names;
    }
};
}

TEST_F(ExplorerE2e, ConnectBrowseUploadManageAndDownloadOnRealPeers)
{
    // Connect: the first peer by its code and password, the second by address.
    ASSERT_NO_FATAL_FAILURE(
        connectThroughAddButton(IPUtils::ipStrToCode(peer1Ip), { QStringLiteral("pw") }, peer1Ip));
    QString peer2Address = peer2->lastValue(QStringLiteral("address"));
    // The peer prints a URL; without the scheme, what gets typed is the IP, a colon and the port.
    peer2Address.remove(QStringLiteral("http://"));
    ASSERT_TRUE(peer2Address.startsWith(peer2Ip + QLatin1Char(':'))) << peer2Address.toStdString();
    ASSERT_NO_FATAL_FAILURE(connectThroughAddButton(peer2Address, {}, peer2Ip));
    const auto peer = listedPeer(peer1Ip);
    ASSERT_NE(peer, nullptr);

    // Browse: selecting the peer shows its default space.
    page->navController().onNodeItemSelected(peer);
    NodeItemPage* nodePage = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Looked up again on each check, because the current page may still be another kind, for
        // which the cast gives null. The last value found is used after the wait.
        nodePage = qobject_cast<NodeItemPage*>(page->currentPage());
        return nodePage && nodePage->explorerView() && nodePage->explorerView()->isVisible();
    }));
    DesktopExplorerView* view = nodePage->explorerView();
    EXPECT_EQ(nodePage->shownSpace().sdId, QStringLiteral("sddefault"));
    EXPECT_EQ(view->controller().explorer().currentDir().uri(), QStringLiteral("sddefault:"));
    // The later checks compare whole listings, so the space has to start empty.
    ASSERT_TRUE(waitUntil(
        [&] { return !overlayShown(window.get()) && view->emptyHint().isVisible(); }, kNetworkWaitMs))
        << "the peer's new space lists empty";

    // Upload: two files dropped from the system onto the explorer.
    const QString outside = dir.path() + QStringLiteral("/outside");
    // Kept apart from the "file" folder under the same directory, where downloads land, so the
    // sources never cause a conflict there.
    ASSERT_TRUE(QDir().mkpath(outside));
    // Later steps refer to these by index, so the order matters: files[0] is the text file,
    // files[1] the blob of 300 * 1024 + 4 = 307204 bytes. Its different last bytes make a cut-off
    // end show up.
    const struct
    {
        QString name;
        QByteArray bytes;
    } files[] = {
        { QStringLiteral("notes.txt"), QByteArray("first file\n") },
        { QStringLiteral("blob.bin"), QByteArray(300 * 1024, '\x5a') + QByteArray("tail") },
    };
    QList<QUrl> urls;
    for (const auto& f : files) {
        // Goes out of scope on each pass, which flushes and closes the file before anything is
        // dropped.
        QFile file(outside + QLatin1Char('/') + f.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.bytes);
        urls.append(QUrl::fromLocalFile(file.fileName()));
    }
    QMimeData mime;
    mime.setUrls(urls);
    // In a real drag the drop follows only an accepted enter, so that is asserted first. Being an
    // ASSERT in a lambda, it stops the test only through ASSERT_NO_FATAL_FAILURE at the call.
    const auto dropFiles = [&] {
        const QPoint at = view->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &drop);
    };
    // The visible done button is taken as the end of the uploads, so callers read the peer's disk
    // right after. Waiting for the dialog to close keeps the next call from finding this one.
    const auto finishUploads = [&] {
        UploadProgressDialog* progress = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                progress = openDialog<UploadProgressDialog>(window.get());
                return progress && progress->doneButton()->isVisible();
            },
            kNetworkWaitMs))
            << "the upload dialog never offered 完成";
        progress->doneButton()->click();
        EXPECT_TRUE(waitUntil([&] { return !openDialog<UploadProgressDialog>(window.get()); }));
    };
    ASSERT_NO_FATAL_FAILURE(dropFiles());
    ASSERT_NO_FATAL_FAILURE(finishUploads());

    // The first peer's default space on disk, read directly so that the checks don't rely on what
    // the view reports.
    const QString peerSpace = peer1Dir.path() + QStringLiteral("/file");
    for (const auto& f : files) {
        SCOPED_TRACE(f.name.toStdString());
        EXPECT_EQ(contents(peerSpace + QLatin1Char('/') + f.name), f.bytes);
    }
    // The files are already on the peer's disk here, but the view's listing may follow later.
    ASSERT_TRUE(waitUntil(
        [&] {
            return shownNames(view) == QStringList { "blob.bin", "notes.txt" };
        },
        kNetworkWaitMs))
        << shownNames(view).join(',').toStdString();

    // New folder, rename, delete: each through the controller and its dialog.
    view->controller().onNewFolder();
    TextInputDialog* prompt = openDialog<TextInputDialog>(window.get());
    ASSERT_NE(prompt, nullptr);
    answer(prompt, QStringLiteral("made"));
    ASSERT_TRUE(waitUntil([&] { return rowNamed(view, QStringLiteral("made")) >= 0; }, kNetworkWaitMs));
    // No wait of its own: once the row is listed, the folder must exist.
    EXPECT_TRUE(QFileInfo(peerSpace + QStringLiteral("/made")).isDir());

    view->controller().onRename(view->model().item(rowNamed(view, QStringLiteral("made"))));
    prompt = openDialog<TextInputDialog>(window.get());
    ASSERT_NE(prompt, nullptr);
    // The prompt starts with the current name; answer replaces the whole text, so the result is
    // "renamed" and not an addition to "made".
    EXPECT_EQ(prompt->findChild<QPlainTextEdit*>()->toPlainText(), QStringLiteral("made"));
    answer(prompt, QStringLiteral("renamed"));
    ASSERT_TRUE(waitUntil([&] { return rowNamed(view, QStringLiteral("renamed")) >= 0; }, kNetworkWaitMs));
    // The parentheses around the list keep the macro from splitting it at its commas.
    EXPECT_EQ(entries(peerSpace), (QStringList { "blob.bin", "notes.txt", "renamed" }));

    // A file too, through the peer's "renameFile".
    view->controller().onRename(view->model().item(rowNamed(view, QStringLiteral("notes.txt"))));
    prompt = openDialog<TextInputDialog>(window.get());
    ASSERT_NE(prompt, nullptr);
    answer(prompt, QStringLiteral("minutes.txt"));
    ASSERT_TRUE(
        waitUntil([&] { return rowNamed(view, QStringLiteral("minutes.txt")) >= 0; }, kNetworkWaitMs));
    EXPECT_EQ(entries(peerSpace), (QStringList { "blob.bin", "minutes.txt", "renamed" }));
    EXPECT_EQ(contents(peerSpace + QStringLiteral("/minutes.txt")), files[0].bytes);

    // A copy, so the action can still be called after the menu is gone. If no entry matches, its
    // action stays empty and the ASSERT below stops the test before the call.
    ExplorerMenuEntry remove;
    for (const auto& entry : view->controller().tileMenu(rowNamed(view, QStringLiteral("renamed")))) {
        if (entry.text == QStringLiteral("删除"))
            remove = entry;
    }
    ASSERT_TRUE(remove.action) << "no 删除 in the folder's menu";
    remove.action();
    AlertDialog* question = openDialog<AlertDialog>(window.get());
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(clickButton(question, QStringLiteral("删除")));
    ASSERT_TRUE(waitUntil([&] { return rowNamed(view, QStringLiteral("renamed")) < 0; }, kNetworkWaitMs));
    EXPECT_EQ(entries(peerSpace), (QStringList { "blob.bin", "minutes.txt" }));

    // Download: the tile's button puts the file in this device's default space.
    const int blobRow = rowNamed(view, QStringLiteral("blob.bin"));
    ASSERT_GE(blobRow, 0);
    ASSERT_TRUE(view->controller().hasDownloadButton());
    view->controller().onDownloadTap(blobRow);
    const QString landed = dir.path() + QStringLiteral("/file/blob.bin");
    // Comparing the full bytes keeps the wait going while the file is missing or only partly
    // written.
    EXPECT_TRUE(waitUntil([&] { return contents(landed) == files[1].bytes; }, kNetworkWaitMs))
        << "at " << landed.toStdString() << ": " << entries(QFileInfo(landed).path()).join(',').toStdString();

    // The same files again: asked before anything is replaced. Only
    // blob.bin is in the way (notes.txt was renamed), so it is the one
    // question, without "the rest"; keeping both gives it a free name.
    ASSERT_NO_FATAL_FAILURE(dropFiles());
    ConflictDialog* conflict = nullptr;
    // The assignment inside the condition is intended: it keeps the dialog found for the lines
    // after the wait.
    ASSERT_TRUE(
        waitUntil([&] { return (conflict = openDialog<ConflictDialog>(window.get())); }, kNetworkWaitMs));
    EXPECT_EQ(conflict->forRestBox(), nullptr);
    conflict->button(ConflictDialog::Answer::Choice::KeepBoth)->click();
    ASSERT_NO_FATAL_FAILURE(finishUploads());
    EXPECT_EQ(entries(peerSpace), (QStringList { "blob.bin", "blob_1.bin", "minutes.txt", "notes.txt" }));
    EXPECT_EQ(contents(peerSpace + QStringLiteral("/blob_1.bin")), files[1].bytes);
    EXPECT_EQ(contents(peerSpace + QStringLiteral("/notes.txt")), files[0].bytes);

    // A download of a name this device holds: one conflict, no "the rest".
    const QString localFolder = dir.path() + QStringLiteral("/file");
    {
        // Different bytes under the same name let the cases below tell a kept file from a replaced
        // one. The block closes the file before the first download.
        QFile local(landed);
        ASSERT_TRUE(local.open(QIODevice::WriteOnly | QIODevice::Truncate));
        local.write("local copy");
    }
    // Each row builds on the folder left by the one before: Skip changes nothing, KeepBoth adds
    // blob_1.bin, and Replace overwrites blob.bin while blob_1.bin stays. Replace comes last
    // because it destroys the local copy the other two check for.
    const struct
    {
        ConflictDialog::Answer::Choice choice;
        QStringList after;
        QByteArray blob;
    } downloads[] = {
        { ConflictDialog::Answer::Choice::Skip, { "blob.bin" }, "local copy" },
        { ConflictDialog::Answer::Choice::KeepBoth, { "blob.bin", "blob_1.bin" }, "local copy" },
        { ConflictDialog::Answer::Choice::Replace, { "blob.bin", "blob_1.bin" }, files[1].bytes },
    };
    for (const auto& d : downloads) {
        SCOPED_TRACE(int(d.choice));
        view->controller().onDownloadTap(rowNamed(view, QStringLiteral("blob.bin")));
        // Unlike the upload's question, this one is expected to be open as soon as onDownloadTap
        // returns.
        conflict = openDialog<ConflictDialog>(window.get());
        ASSERT_NE(conflict, nullptr);
        EXPECT_EQ(conflict->forRestBox(), nullptr);
        conflict->button(d.choice)->click();
        EXPECT_TRUE(waitUntil(
            [&] { return entries(localFolder) == d.after && contents(landed) == d.blob; }, kNetworkWaitMs))
            << entries(localFolder).join(',').toStdString();
    }
    // The loop checks blob_1.bin by name only; its bytes are compared here, after Replace has run
    // beside it.
    EXPECT_EQ(contents(localFolder + QStringLiteral("/blob_1.bin")), files[1].bytes);
}
