/*
 * Drives the device page through the widgets of a shown main window and compares what the user
 * sees with what the application has stored. Apart from the check of the refusal rules, the tests
 * find widgets by object name, click or trigger them, and wait where a change to a space or the
 * server finishes later. The fixture's file chooser gives answers set before the click, and its
 * clipboard and launcher record what was passed to them. Dialogs are held in QPointers, which turn
 * null once a dialog is deleted; that is how a closed dialog is told from one that refused.
 */
#include "core/sharepreferenceutils.h"
#include "files/savedirmgr.h"
#include "peers/iputils.h"
#include "ui/desktop/devices/addsavedirdialog.h"
#include "ui/desktop/devices/mainminepage.h"
#include "ui/desktop/devices/mainselectednavcontroller.h"
#include "ui/desktop/devices/qrcodedialog.h"
#include "ui/desktop/devices/serveraddressdialog.h"
#include "ui/desktop/explorer/desktopexplorerview.h"
#include "ui/desktop/kit/loadingoverlay.h"
#include "ui/desktop/kit/textinputdialog.h"
#include "ui/desktop/kit/toastutils.h"
#include "ui/desktop/shell/naventryrow.h"
#include "ui/explorer/desktopfileexplorecontroller.h"
#include "ui/explorer/fileitemlistmodel.h"

#include "tests/ui/desktop/mainpagefixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

namespace {
struct MinePageFixture : MainWindowFixture
{
    // Null while another entry's page is shown. It is looked up on each call because choosing
    // another entry disposes the page, so a kept pointer would dangle.
    MainMinePage* mine() { return qobject_cast<MainMinePage*>(page->currentPage()); }

    // Searches the whole window by object name. A missing widget is recorded as a failure, but the
    // test goes on with null.
    template <typename T> T* child(const char* name)
    {
        T* found = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QString toast() { return ToastUtils::currentToastText(window.get()); }

    // A window that has no overlay yet counts as idle, the same as one whose overlay is hidden.
    bool idle()
    {
        auto* overlay = WindowLayer::find<LoadingOverlay>(window.get());
        return !overlay || !overlay->isVisible();
    }

    // Visibility decides, since a dialog that has closed can stay among the window's children
    // until it is deleted.
    template <typename Dialog> Dialog* openDialog()
    {
        for (auto* dialog : window->findChildren<Dialog*>()) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    static QPushButton* button(QWidget* root, const QString& text)
    {
        for (auto* candidate : root->findChildren<QPushButton*>()) {
            if (candidate->text() == text)
                return candidate;
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }

    static void confirm(TextInputDialog* dialog, const QString& text)
    {
        dialog->findChild<QPlainTextEdit*>()->setPlainText(text);
        button(dialog, QStringLiteral("确定"))->click();
    }

    // The condition is never met, so the wait runs to its limit of 50 and gives pending work, such
    // as deleting a closed dialog, time to happen.
    static void settle()
    {
        waitUntil([] { return false; }, 50);
    }

    // The click goes to the native window rather than to a widget, so Qt itself decides what lies
    // under the point near the top left corner.
    void clickOutside()
    {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        settle();
    }

    // Triggers the action directly, so the menu need not be open; it is hidden afterwards for
    // callers that did open it, such as chooseSpace().
    void triggerMenuEntry(const char* menuName, const QString& text)
    {
        auto* menu = child<QMenu>(menuName);
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                action->trigger();
                menu->hide();
                return;
            }
        }
        ADD_FAILURE() << "no entry " << text.toStdString();
    }

    void chooseSpace(const QString& name)
    {
        child<QToolButton>("spaceDropDownButton")->click();
        triggerMenuEntry("spaceDropDown", name);
    }

    QString makeFolder(const QString& name)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
};

struct TwoAddressFixture : MinePageFixture
{
    // The address is added in the constructor because GoogleTest runs it before SetUp(), where the
    // page is built and the server's start is awaited.
    TwoAddressFixture()
    {
        addresses.append({ QStringLiteral("lo8"), QHostAddress(QStringLiteral("127.0.11.2")) });
    }
};
}

TEST_F(MinePageFixture, AddressAndCodeFollowTheServer)
{
    ASSERT_NE(mine(), nullptr);
    auto* address = child<QPushButton>("serverAddress");
    auto* code = child<QPushButton>("connectionCode");
    auto* noNetwork = child<QLabel>("noNetwork");
    EXPECT_TRUE(address->isVisible());
    EXPECT_EQ(address->text(), app->selfNode().getServerAddress());
    EXPECT_TRUE(address->text().startsWith(QStringLiteral("127.0.11.1:")));
    EXPECT_EQ(code->text(), IPUtils::ipStrToCode(QStringLiteral("127.0.11.1")));
    EXPECT_FALSE(noNetwork->isVisible());
    EXPECT_FALSE(child<QWidget>("switchAddress")->isVisible()) << "one address: nothing to switch to";
    EXPECT_FALSE(child<QWidget>("multiAddressTip")->isVisible());

    address->click();
    EXPECT_EQ(clipboard.clipText, address->text());
    code->click();
    EXPECT_EQ(clipboard.clipText, code->text());
    EXPECT_TRUE(waitUntil([&] { return toast() == QStringLiteral("已复制到剪切板"); }));

    // Stopping shows on the page at once and is checked without waiting; starting takes a while,
    // so the same labels are waited for after it.
    app->selfNode().stopServer();
    EXPECT_TRUE(noNetwork->isVisible());
    EXPECT_FALSE(address->isVisible());
    EXPECT_FALSE(code->isVisible());

    app->selfNode().startServer();
    EXPECT_TRUE(waitUntil([&] { return address->isVisible() && !noNetwork->isVisible(); }));
    EXPECT_EQ(address->text(), app->selfNode().getServerAddress());
}

TEST_F(MinePageFixture, QrCodeShowsTheServerUrlAndAClickOutsideClosesIt)
{
    child<QToolButton>("showQrCode")->click();
    QPointer<QrCodeDialog> dialog = openDialog<QrCodeDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->text(), app->selfNode().getUrl());
    const QPixmap pixmap = dialog->findChild<QLabel*>(QStringLiteral("qrImage"))->pixmap();
    // Sizes are compared in logical pixels: at scale 2 a pixmap can hold twice as many pixels each
    // way and still have the same logical size.
    EXPECT_EQ(
        pixmap.deviceIndependentSize().toSize(), QSize(QrCodeDialog::kCodeSize, QrCodeDialog::kCodeSize));
    clickOutside();
    EXPECT_FALSE(dialog);
}

TEST_F(TwoAddressFixture, SeveralAddressesOfferASwitchAndATip)
{
    auto* tip = child<QWidget>("multiAddressTip");
    EXPECT_TRUE(child<QWidget>("switchAddress")->isVisible());
    EXPECT_TRUE(tip->isVisible());
    child<QPushButton>("hideMultiAddressTip")->click();
    EXPECT_FALSE(tip->isVisible());
    // The fallback passed in is true, so false can come only from a stored value.
    EXPECT_FALSE(app->prefs().getBool(SettingsKeys::kShowMultiAddressTips, true)) << "kept after a restart";

    child<QPushButton>("switchAddress")->click();
    QPointer<ServerAddressDialog> dialog = openDialog<ServerAddressDialog>();
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->rows().count(), 2);
    clickOutside();
    ASSERT_TRUE(dialog) << "a click outside does nothing";

    QListWidget& rows = dialog->rows();
    // Item views receive the mouse on their viewport, and visualItemRect() is in its coordinates.
    // Row 1 is the second address, 127.0.11.2.
    QTest::mouseClick(rows.viewport(), Qt::LeftButton, {}, rows.visualItemRect(rows.item(1)).center());
    // The server is already started at the old address, so the state alone proves nothing; the new
    // IP, the closed dialog and the hidden overlay are needed too.
    EXPECT_TRUE(waitUntil(
        [&] {
            return !dialog && idle() && app->selfNode().state() == EServerState::ESS_Started
                && app->selfNode().getIPStr() == QStringLiteral("127.0.11.2");
        },
        15000));
    EXPECT_TRUE(child<QPushButton>("serverAddress")->text().startsWith(QStringLiteral("127.0.11.2:")));
    EXPECT_EQ(
        child<QPushButton>("connectionCode")->text(), IPUtils::ipStrToCode(QStringLiteral("127.0.11.2")));
    EXPECT_FALSE(tip->isVisible());
}

TEST_F(MinePageFixture, DeviceNameOfTwentyIsStoredAndLongerStaysInTheDialog)
{
    const QString before = app->selfNode().getSelfNode()->nodeName;
    // The refused name comes first, because an accepted one would change the stored name that the
    // refusal is compared with. Each character is one UTF-16 unit, so the sizes are 21 and 20,
    // just past the limit and at it.
    const struct
    {
        QString name;
        bool accepted;
    } cases[] = { { QString(21, QChar(0x540D)), false }, { QString(20, QChar(0x540D)), true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        child<QToolButton>("editDeviceName")->click();
        QPointer<TextInputDialog> dialog = openDialog<TextInputDialog>();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->text(), app->selfNode().getSelfNode()->nodeName);
        confirm(dialog, c.name);
        settle();
        if (c.accepted) {
            EXPECT_FALSE(dialog);
            EXPECT_EQ(app->selfNode().getSelfNode()->nodeName, c.name);
            EXPECT_EQ(child<QLabel>("deviceName")->text(), c.name);
            EXPECT_EQ(child<NavEntryRow>("mineRow")->text(), c.name);
        } else {
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(toast(), QString()) << "refused without a message";
            EXPECT_EQ(app->selfNode().getSelfNode()->nodeName, before);
            // Closed by hand, or the next round could find this dialog instead of its own.
            button(dialog, QStringLiteral("取消"))->click();
            settle();
        }
    }
}

TEST(AddSaveDirDialog, RefusalsComeInOrder)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString file = dir.filePath(QStringLiteral("note.txt"));
    QFile(file).open(QIODevice::WriteOnly);
    const QString missing = dir.filePath(QStringLiteral("missing"));
    const QString longAlias(21, QLatin1Char('a'));
    // Rows with two faults pin the order. An empty path and alias complain about the path, and a
    // missing folder with an alias of 21 characters complains about the alias, so the folder is
    // looked at last. A plain file is refused like a missing folder.
    const struct
    {
        QString path;
        QString alias;
        const char* refusal;
    } cases[] = {
        { QString(), QString(), "目录不能为空" },
        { folder, QString(), "目录别名不能为空" },
        { missing, longAlias, "目录别名不能超过20个字" },
        { folder, longAlias, "目录别名不能超过20个字" },
        { missing, QStringLiteral("a"), "目录不存在，请输入有效目录" },
        { file, QStringLiteral("a"), "目录不存在，请输入有效目录" },
        { folder, QString(20, QLatin1Char('a')), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddSaveDirDialog::refusal(c.path, c.alias), QString::fromUtf8(c.refusal))
            << c.path.toStdString() << " / " << c.alias.toStdString();
}

TEST_F(MinePageFixture, DefaultSpaceIsNeitherDeletedNorRenamed)
{
    const QList<SaveDirItem> spaces = mine()->spaceItems();
    ASSERT_TRUE(mine()->selectedItem().isDefault);

    triggerMenuEntry("spaceMenu", QStringLiteral("删除当前存储空间"));
    EXPECT_TRUE(waitUntil([&] { return toast() == QStringLiteral("默认目录不能删除"); }));
    EXPECT_EQ(app->saveDirMgr().getItems().size(), spaces.size());

    // Each refusal has its own text, so the toast of the deletion cannot pass for this one.
    triggerMenuEntry("spaceMenu", QStringLiteral("修改名称"));
    EXPECT_TRUE(waitUntil([&] { return toast() == QStringLiteral("此为默认目录"); }));
    EXPECT_EQ(openDialog<TextInputDialog>(), nullptr);
    EXPECT_TRUE(mine()->selectedItem().isDefault);
}

TEST_F(MinePageFixture, AddRenameAndDeleteASpace)
{
    const QString folder = makeFolder(QStringLiteral("photos"));
    // The folder chooser will answer with this path, which the dialog turns into its path and,
    // from the last part, the suggested alias.
    fileDialogs.folder = folder;

    triggerMenuEntry("spaceMenu", QStringLiteral("添加存储空间"));
    QPointer<AddSaveDirDialog> dialog = openDialog<AddSaveDirDialog>();
    ASSERT_TRUE(dialog);
    dialog->findChild<QPushButton*>(QStringLiteral("chooseFolder"))->click();
    EXPECT_EQ(dialog->pathField().text(), QDir::toNativeSeparators(folder));
    EXPECT_EQ(dialog->aliasField().text(), QStringLiteral("photos"));

    // 21 characters are one too many, and the 20 used next are just allowed.
    dialog->aliasField().setText(QString(21, QChar(0x76F8)));
    button(dialog, QStringLiteral("确定"))->click();
    EXPECT_TRUE(waitUntil([&] { return toast() == QStringLiteral("目录别名不能超过20个字"); }));
    ASSERT_TRUE(dialog) << "refused even though the folder exists";

    const QString alias(20, QChar(0x76F8));
    dialog->aliasField().setText(alias);
    button(dialog, QStringLiteral("确定"))->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog && idle() && mine()->selectedItem().name == alias; }));
    // The id outlives the rename below, so later lookups go by it and not by the name.
    const QString sdId = mine()->selectedItem().sdId;
    EXPECT_FALSE(mine()->selectedItem().isDefault);
    // Twenty wide characters are more than the bar gives the name: cut on
    // the button, whole in its tooltip.
    EXPECT_TRUE(child<QToolButton>("spaceDropDownButton")->text().contains(QChar(0x2026)));
    EXPECT_EQ(child<QToolButton>("spaceDropDownButton")->toolTip(), alias);

    triggerMenuEntry("spaceMenu", QStringLiteral("修改名称"));
    QPointer<TextInputDialog> rename = openDialog<TextInputDialog>();
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->text(), alias);
    // The refusal leaves the dialog open, so the second confirm goes to the same dialog.
    confirm(rename, QString(21, QLatin1Char('x')));
    EXPECT_TRUE(waitUntil([&] { return toast() == QStringLiteral("不能超过20个字"); }));
    ASSERT_TRUE(rename);
    confirm(rename, QStringLiteral("相册"));
    EXPECT_TRUE(waitUntil([&] { return !rename && idle(); }));
    EXPECT_EQ(app->saveDirMgr().getBySdId(sdId)->name, QStringLiteral("相册"));
    EXPECT_EQ(child<QToolButton>("spaceDropDownButton")->text(), QStringLiteral("相册"));

    triggerMenuEntry("spaceMenu", QStringLiteral("删除当前存储空间"));
    EXPECT_TRUE(waitUntil([&] { return idle() && mine()->selectedItem().isDefault; }));
    EXPECT_FALSE(app->saveDirMgr().getBySdId(sdId));
    for (const SaveDirItem& item : mine()->spaceItems())
        EXPECT_NE(item.sdId, sdId);
    EXPECT_TRUE(QDir(folder).exists()) << "the folder stays on disk";

    triggerMenuEntry("spaceMenu", QStringLiteral("添加存储空间"));
    dialog = openDialog<AddSaveDirDialog>();
    ASSERT_TRUE(dialog);
    clickOutside();
    EXPECT_FALSE(dialog) << "a click outside closes it";
}

TEST_F(MinePageFixture, ExplorerSlotFollowsTheShownSpaceAndGetsTheToolbarCommands)
{
    QList<QString> built;
    QPointer<QWidget> firstView;
    // The factory is called at once for the space on show and again when another space is chosen.
    // The view it returns is created under the given parent, so the page's slot holds it.
    mine()->setExplorerFactory([&](const SaveDirItem& space, QWidget* parent) {
        built.append(space.sdId);
        return new QLabel(space.name, parent);
    });
    ASSERT_EQ(built, QList<QString> { SaveDirMgr::kDefaultSdId });
    firstView = mine()->explorerView();
    ASSERT_TRUE(firstView);
    EXPECT_EQ(firstView->parentWidget(), mine()->explorerSlot());

    const QString folder = makeFolder(QStringLiteral("music"));
    runTask(app->saveDirMgr().addAndSaveItem(folder, QStringLiteral("music")));
    // Set up after the space is added, so it counts the switch and not the adding.
    QSignalSpy changed(mine(), &MainMinePage::spaceChanged);
    chooseSpace(QStringLiteral("music"));
    settle();
    ASSERT_EQ(built.size(), 2);
    EXPECT_EQ(mine()->selectedItem().name, QStringLiteral("music"));
    EXPECT_FALSE(firstView) << "the previous explorer is disposed";
    EXPECT_EQ(changed.count(), 1);
    // The first switch made it 2, and a rebuild for the same space would make it 3.
    chooseSpace(QStringLiteral("music"));
    EXPECT_EQ(built.size(), 2) << "choosing the shown space does nothing";

    const QString file = dir.filePath(QStringLiteral("a.txt"));
    QFile(file).open(QIODevice::WriteOnly);
    fileDialogs.filesToOpen = { file };
    QSignalSpy upload(mine(), &MainMinePage::uploadRequested);
    QSignalSpy newFolder(mine(), &MainMinePage::newFolderRequested);
    QSignalSpy refresh(mine(), &MainMinePage::refreshRequested);
    child<QToolButton>("uploadFiles")->click();
    child<QToolButton>("newFolder")->click();
    child<QToolButton>("refreshList")->click();
    ASSERT_EQ(upload.count(), 1);
    EXPECT_EQ(upload[0][0].toStringList(), QStringList { file });
    EXPECT_EQ(newFolder.count(), 1);
    EXPECT_EQ(refresh.count(), 1);
    // An empty answer is what a cancelled chooser gives; the count stays at the 1 from before.
    fileDialogs.filesToOpen.clear();
    child<QToolButton>("uploadFiles")->click();
    EXPECT_EQ(upload.count(), 1) << "nothing chosen, nothing to upload";

    child<QToolButton>("openSpaceFolder")->click();
    EXPECT_EQ(launcher.openedPaths, QStringList { mine()->selectedItem().path });

    // Another entry disposes the page; coming back starts at the default.
    page->navController().onShareContentSelected();
    page->navController().onMineSelected();
    ASSERT_NE(mine(), nullptr);
    EXPECT_TRUE(mine()->selectedItem().isDefault);
}

TEST_F(MinePageFixture, ToolbarTooltipWaitsForThePointerToRest)
{
    auto* upload = child<QToolButton>("uploadFiles");
    const QPoint centre = upload->rect().center();
    const QPoint global = upload->mapToGlobal(centre);
    QElapsedTimer rested;
    // The enter event is made by hand and carries the same point in widget, window and global
    // coordinates. The clock starts right after it.
    QEnterEvent enter(centre, upload->mapTo(window.get(), centre), global);
    QCoreApplication::sendEvent(upload, &enter);
    rested.start();
    QTest::qWait(700);
    // Where the application would show its own tooltip by now.
    QHelpEvent early(QEvent::ToolTip, centre, global);
    // 700 ms after entering is short of the 1000 ms asked for below, so this request must show
    // nothing.
    QCoreApplication::sendEvent(upload, &early);
    EXPECT_FALSE(QToolTip::isVisible()) << "not yet: the pointer may be passing by";
    ASSERT_TRUE(waitUntil([] { return QToolTip::isVisible(); }, 3000));
    EXPECT_GE(rested.elapsed(), 1000);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("添加文件"));

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(upload, &leave);
    EXPECT_TRUE(waitUntil([] { return !QToolTip::isVisible(); }));
}

TEST_F(MinePageFixture, ExplorerRowsHoldTheirColumnsInsideTheWindow)
{
    const QString folder = app->saveDirMgr().defaultItem()->getPath();
    QDir().mkpath(folder);
    for (int i = 0; i < 8; ++i) {
        QFile file(folder + QStringLiteral("/f%1.txt").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto* view = qobject_cast<DesktopExplorerView*>(mine()->explorerView());
    ASSERT_TRUE(view);
    // The files were written behind the page's back, so the list has to be read again before the
    // model can hold 8 rows.
    view->controller().refreshList();
    ASSERT_TRUE(waitUntil([&] { return view->model().rowCount() == 8; }));
    for (const int width : { 850, 1000, 600 }) {
        window->resize(width, 600);
        settle();
        const int columns = view->controller().columnCount();
        ExplorerGridView& grid = view->grid();
        // The last tile of the first row has index columns - 1. With 4 columns, tile 3 must have
        // the same top as tile 0; if the row broke early, it would lie lower.
        ASSERT_TRUE(waitUntil([&] {
            return grid.visualRect(view->model().index(columns - 1)).top()
                == grid.visualRect(view->model().index(0)).top();
        })) << width
            << ": " << columns << " tiles in the first row";
    }
}
