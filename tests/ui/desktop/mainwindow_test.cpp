/*
 * Checks the desktop shell around the pages: the peer list and its row menu, page switching, the
 * tray, closing and restoring the window, and the choice of language. Peers are put straight into
 * the node manager, as a merged list or as a direct connection, and the tests then read the list's
 * roles, click rows and look at which page came up. The fixture's tray, launcher, clipboard and
 * notifier record what reached them. A restart is played by building a second shell or a second
 * settings reader over the same stored data.
 */
#include "clipboard/shareclipboardmgr.h"
#include "core/apppathmgr.h"
#include "core/sharepreferenceutils.h"
#include "files/savedirmgr.h"
#include "peers/peerprefs.h"
#include "peers/transfernodemgr.h"
#include "ui/desktop/devices/mainnodeiconbuilder.h"
#include "ui/desktop/devices/mainnodelistcontroller.h"
#include "ui/desktop/devices/mainselectednavcontroller.h"
#include "ui/desktop/explorer/desktopexplorerview.h"
#include "ui/desktop/explorer/nodeitempage.h"
#include "ui/desktop/explorer/uploadprogressdialog.h"
#include "ui/desktop/kit/contextmenu.h"
#include "ui/desktop/kit/textinputdialog.h"
#include "ui/desktop/kit/theme.h"
#include "ui/desktop/kit/toastutils.h"
#include "ui/desktop/shell/desktopshell.h"
#include "ui/desktop/shell/desktoptray.h"
#include "ui/desktop/shell/naventryrow.h"
#include "ui/desktop/shell/uploadtargetdialog.h"
#include "ui/desktop/shell/windowcaptionwidget.h"
#include "ui/desktop/shell/winmainwindow.h"
#include "ui/desktop/transfers/transferlistpage.h"

#include "tests/ui/desktop/dialogprobes.h"
#include "tests/ui/desktop/mainpagefixture.h"

#include <QContextMenuEvent>
#include <QListView>
#include <QPlainTextEdit>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {
// Makes a new record on each call, so two calls with one uuid give equal ids in different objects.
// canRecv is left alone, and a test that wants a peer to take uploads sets it.
std::shared_ptr<TransferNodeWrap> peer(const QString& uuid, const QString& name = {},
                                       const QString& plat = QStringLiteral("android"))
{
    auto wrap = std::make_shared<TransferNodeWrap>();
    wrap->transferNode->nodeUuid = uuid;
    wrap->transferNode->nodeName = name;
    wrap->transferNode->nodePlat = plat;
    wrap->transferNode->nodeAddress = QStringLiteral("http://127.0.11.9:51016");
    return wrap;
}

struct MainPageFixture : MainWindowFixture
{
    // The empty first argument names no sender, so the peers do not count as found through another
    // device; tests of such peers pass the sender's uuid to mergeContext().
    void addPeers(const QList<std::shared_ptr<TransferNodeWrap>>& peers)
    {
        QuaymoverNodeContext context;
        context.nodeList = peers;
        app->nodeMgr().mergeContext(QString(), context);
    }

    MainNodeListController& list() { return page->nodeListController(); }
    QVariant rowData(int row, int role) { return list().data(list().index(row), role); }
    // Needs the row to be laid out and in view, since the click goes to the centre of its
    // rectangle on the viewport.
    void clickRow(int row)
    {
        QListView& view = page->peerList();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(list().index(row)).center());
    }
    // Opens the row's menu as a right click does and chooses the entry.
    bool chooseFromRowMenu(int row, const QString& entry)
    {
        // The event carries the same point in viewport and in screen coordinates. False comes back
        // when no menu opened, otherwise the answer of clickButton().
        QListView& view = page->peerList();
        const QPoint at = view.visualRect(list().index(row)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view.viewport(), &event);
        auto* menu = openDialog<ContextMenu>(window.get());
        return menu && clickButton(menu, entry);
    }
};
}

TEST(MainSelectedNavController, SelectionFollowsTheNodeIdNotTheRecord)
{
    MainSelectedNavController nav;
    QSignalSpy changed(&nav, &MainSelectedNavController::selectedChanged);
    const auto a = peer(QStringLiteral("a"));
    EXPECT_EQ(nav.navKey(), MainSelectedNavController::NavKey::Mine);
    EXPECT_FALSE(nav.isItemSelected(*a));

    nav.onNodeItemSelected(a);
    EXPECT_TRUE(nav.isItemSelected(*peer(QStringLiteral("a")))) << "a fresh record of the same node";
    EXPECT_FALSE(nav.isItemSelected(*peer(QStringLiteral("b"))));

    nav.onShareContentSelected();
    EXPECT_EQ(nav.navKey(), MainSelectedNavController::NavKey::ShareContent);
    // Choosing an entry that is no peer drops the chosen node, so a is no longer selected.
    EXPECT_EQ(nav.selectedNode(), nullptr);
    EXPECT_FALSE(nav.isItemSelected(*a));
    nav.onShareContentSelected();
    nav.onMineSelected();
    // One signal for the node, two for the shared content and one for the own device, though the
    // second of those two changed nothing.
    EXPECT_EQ(changed.count(), 4) << "re-selecting an entry still tells the page";
}

TEST(MainNodeIconBuilder, PlatformWordsPickTheirArtwork)
{
    // Case does not matter, and a version after the word does not either: Windows 11 still finds
    // its artwork.
    const struct
    {
        const char* plat;
        const char* icon;
    } cases[] = {
        { "windows", "ic_windows" }, { "Windows 11", "ic_windows" }, { "MacOS", "ic_mac" },
        { "android", "ic_android" }, { "iOS", "ic_iphone" },         { "linux", "ic_linux" },
        { "freebsd", "" },           { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainNodeIconBuilder::iconName(QLatin1String(c.plat)), QLatin1String(c.icon)) << c.plat;
}

TEST(MainNodeIconBuilder, GreyKeepsBrightnessAndTransparency)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    // Opaque red next to fully transparent blue. qGray() weighs the channels as (11r + 16g + 5b) /
    // 32, so red becomes 2805 / 32 = 87 in each of the three channels.
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 0, 255, 0));
    const QImage grey = MainNodeIconBuilder::greyed(QPixmap::fromImage(image)).toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb red = grey.pixel(0, 0);
    EXPECT_EQ(qRed(red), qGray(255, 0, 0));
    EXPECT_EQ(qRed(red), qGreen(red));
    EXPECT_EQ(qGreen(red), qBlue(red));
    EXPECT_EQ(qAlpha(grey.pixel(1, 0)), 0);
}

TEST_F(MainPageFixture, PeerListFollowsTheNodeManager)
{
    EXPECT_EQ(list().rowCount(), 0) << "no peer before anyone connects";
    EXPECT_EQ(page->navController().navKey(), MainSelectedNavController::NavKey::Mine);
    EXPECT_EQ(page->currentPageKey(), QStringLiteral("mine"));

    addPeers({ peer(QStringLiteral("a"), QStringLiteral("Alice")), peer(QStringLiteral("b"), QString(), QStringLiteral("Windows")) });
    ASSERT_EQ(list().rowCount(), 2);
    EXPECT_EQ(rowData(0, MainNodeListController::NodeNameRole).toString(), QStringLiteral("Alice"));
    EXPECT_FALSE(rowData(1, MainNodeListController::NodeNameRole).toString().isEmpty())
        << "an unnamed peer is listed under its platform";
    EXPECT_EQ(rowData(0, Qt::ToolTipRole).toString(), QStringLiteral("Alice\n地址：127.0.11.9:51016"));

    // One failed sync is a hiccup; two mean offline, and the row goes grey.
    const auto b = app->nodeMgr().getNodeList()[1];
    for (const auto& [fails, offline] : { std::pair { 1, false }, std::pair { 2, true } }) {
        // The count is written straight into the manager's record, so the update has to be
        // announced by hand.
        b->syncFailCount = fails;
        app->nodeMgr().onNodeListContextUpdate();
        EXPECT_EQ(rowData(1, MainNodeListController::OfflineRole).toBool(), offline) << fails;
    }
    clickRow(1);
    EXPECT_EQ(page->navController().navKey(), MainSelectedNavController::NavKey::NodeItem)
        << "an offline peer can still be chosen";
    EXPECT_TRUE(rowData(1, MainNodeListController::SelectedRole).toBool());
    EXPECT_FALSE(rowData(0, MainNodeListController::SelectedRole).toBool());
}

TEST_F(MainPageFixture, PageIsKeptForTheSamePeerAndOutlivesItsRow)
{
    addPeers({ peer(QStringLiteral("a")), peer(QStringLiteral("b")) });
    clickRow(0);
    // Kept for comparing addresses, to tell a kept page from a rebuilt one.
    QWidget* pageOfA = page->currentPage();
    ASSERT_EQ(page->currentPageKey(), QStringLiteral("nodeitem:a"));

    page->navController().onNodeItemSelected(peer(QStringLiteral("a")));
    EXPECT_EQ(page->currentPage(), pageOfA) << "the same peer keeps its page and its state";

    // The manager drops a node only to make room in a full list, for an
    // offline one: fill the list and let a newcomer take a's place.
    QList<std::shared_ptr<TransferNodeWrap>> crowd;
    // With two peers in the list already, this adds kMaxNodes - 2, which fills it exactly.
    for (int i = int(app->nodeMgr().nodeContext().nodeList.size()); i < QuaymoverNodeContext::kMaxNodes; ++i)
        crowd.append(peer(QStringLiteral("crowd%1").arg(i)));
    addPeers(crowd);
    // Row 0 is a. Two failed syncs make it offline, and so the one that can be dropped.
    app->nodeMgr().getNodeList()[0]->syncFailCount = 2;
    app->nodeMgr().onNodeConnect(*peer(QStringLiteral("newcomer"))->transferNode);
    ASSERT_EQ(rowData(0, MainNodeListController::NodeUuidRole).toString(), QStringLiteral("b"));

    EXPECT_EQ(page->currentPage(), pageOfA) << "the page stays until another entry is chosen";
    EXPECT_EQ(page->navController().navKey(), MainSelectedNavController::NavKey::NodeItem);
    // The same row now holds another peer, so the click has to bring a new page.
    clickRow(0);
    EXPECT_EQ(page->currentPageKey(), QStringLiteral("nodeitem:b"));
    EXPECT_NE(page->currentPage(), pageOfA);
}

TEST_F(MainPageFixture, QuickPasteReplacesTheSharedText)
{
    auto* quickPaste = page->findChild<QPushButton*>(QStringLiteral("quickPaste"));
    ASSERT_NE(quickPaste, nullptr);
    // Something is shared beforehand, so an empty clipboard can be seen to leave it untouched.
    app->shareClipBoardMgr().onUpdate(QStringLiteral("xyz"));

    clipboard.clipText.clear();
    quickPaste->click();
    // A toast or an update that was posted gets its chance to appear before its absence is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(app->shareClipBoardMgr().shareContent().content, QStringLiteral("xyz"));
    EXPECT_EQ(ToastUtils::currentToastText(page), QString()) << "an empty clipboard says nothing";

    clipboard.clipText = QStringLiteral("abc");
    quickPaste->click();
    EXPECT_EQ(app->shareClipBoardMgr().shareContent().content, QStringLiteral("abc"));
    EXPECT_TRUE(waitUntil([&] { return ToastUtils::currentToastText(page) == QStringLiteral("已粘贴"); }));
    EXPECT_EQ(page->navController().navKey(), MainSelectedNavController::NavKey::Mine)
        << "the link does not select the clipboard entry";
}

TEST_F(MainPageFixture, ProductLinkCopiesAndOpensTheAddress)
{
    auto* button = page->findChild<QWidget*>(QStringLiteral("captionProduct"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(launcher.openedUrls.size(), 1);
    EXPECT_EQ(launcher.openedUrls[0].toString(), app->config().productPageUrl);
    EXPECT_EQ(clipboard.clipText, app->config().productPageUrl);
    EXPECT_TRUE(waitUntil([&] { return ToastUtils::currentToastText(page) == QStringLiteral("已复制,可在浏览器打开"); }));
}

TEST_F(MainPageFixture, TrayShowsTheWindowAndQuits)
{
    DesktopTray desktopTray(tray, *window);
    ASSERT_TRUE(desktopTray.initTray());
    ASSERT_TRUE(tray.shown);
    ASSERT_NE(tray.action(QStringLiteral("显示")), nullptr);
    ASSERT_NE(tray.action(QStringLiteral("退出")), nullptr);

    // The title bar's close hides the window; the node keeps serving.
    window->setHidesOnClose(true);
    // The button is clicked rather than close() called, so its wiring is covered too.
    QTest::mouseClick(page->findChild<QWidget*>(QStringLiteral("captionClose")), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(app->selfNode().state(), EServerState::ESS_Started);

    // A right click must open the menu and nothing else; the window stays hidden until the plain
    // click.
    tray.activate(SystemTray::Activation::RightClick);
    EXPECT_EQ(tray.menuPopUps, 1) << "the other button opens the menu";
    EXPECT_FALSE(window->isVisible());
    tray.activate(SystemTray::Activation::Click);
    EXPECT_TRUE(window->isVisible());

    // A minimised window still counts as visible, so isMinimized() has to be checked as well.
    window->showMinimized();
    tray.action(QStringLiteral("显示"))->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());

    // DesktopTray asks to quit by a signal, so the test process keeps running.
    QSignalSpy quit(&desktopTray, &DesktopTray::quitRequested);
    tray.action(QStringLiteral("退出"))->trigger();
    EXPECT_EQ(quit.count(), 1);
}

TEST_F(MainPageFixture, WithoutATrayClosingMinimises)
{
    // Has to be set before initTray(), whose result decides whether closing hides or minimises.
    tray.available = false;
    DesktopTray desktopTray(tray, *window);
    window->setHidesOnClose(desktopTray.initTray());
    EXPECT_FALSE(tray.shown);
    window->close();
    EXPECT_TRUE(window->isVisible()) << "with no tray to bring it back, the window must stay reachable";
    EXPECT_TRUE(window->isMinimized());
}

TEST_F(MainPageFixture, BringToFrontShowsAndRestores)
{
    // Checks both ways a window can be out of sight: hidden, and minimised while still visible to
    // Qt.
    window->hide();
    window->bringToFront();
    EXPECT_TRUE(window->isVisible());
    window->showMinimized();
    window->bringToFront();
    EXPECT_FALSE(window->isMinimized());
}

// Files from a command line: only peers that are online and take uploads
// are offered; the one picked gets its page and the upload with its
// progress dialog.
TEST_F(MainPageFixture, FilesFromTheCommandLineGoToThePeerPicked)
{
    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("a.txt"));
    QFile(file).open(QIODevice::WriteOnly);

    page->offerUpload({ file });
    EXPECT_TRUE(waitUntil([&] {
        return ToastUtils::currentToastText(page) == QStringLiteral("没有可以接收文件的在线设备");
    })) << "no peer at all";

    auto online = peer(QStringLiteral("on"), QStringLiteral("Online"));
    auto offline = peer(QStringLiteral("off"), QStringLiteral("Offline"));
    auto sendOnly = peer(QStringLiteral("so"), QStringLiteral("SendOnly"));
    // sendOnly is left at its default, which takes no uploads, so it must drop out although it is
    // online.
    online->transferNode->canRecv = offline->transferNode->canRecv = true;
    addPeers({ offline, sendOnly, online });
    // Index 0 is the offline peer, the first in the list above. Set to the limit itself, its count
    // is already enough.
    app->nodeMgr().getNodeList()[0]->syncFailCount = TransferNodeWrap::kOfflineFailCount;
    app->nodeMgr().onNodeListContextUpdate();

    page->offerUpload({ file });
    auto* dialog = window->findChild<UploadTargetDialog*>();
    ASSERT_NE(dialog, nullptr);
    // Of three peers one is left: Offline fails the first condition, SendOnly the second.
    ASSERT_EQ(dialog->rows().count(), 1);
    EXPECT_EQ(dialog->rows().item(0)->text(), QStringLiteral("Online"));
    QTest::mouseClick(dialog->rows().viewport(), Qt::LeftButton, {},
        dialog->rows().visualItemRect(dialog->rows().item(0)).center());

    EXPECT_EQ(page->navController().navKey(), MainSelectedNavController::NavKey::NodeItem);
    ASSERT_NE(page->navController().selectedNode(), nullptr);
    EXPECT_EQ(page->navController().selectedNode()->transferNode->nodeUuid, QStringLiteral("on"));
    ASSERT_NE(qobject_cast<NodeItemPage*>(page->currentPage()), nullptr);
    // The dialog may not be there at once, so both its existence and its visibility are asked in
    // the wait.
    EXPECT_TRUE(waitUntil([&] {
        auto* progress = window->findChild<UploadProgressDialog*>();
        return progress && progress->isVisible();
    })) << "the upload runs with its progress dialog";
}

TEST_F(MainPageFixture, APeerThatTakesNoUploadsRefusesFilesOnItsPage)
{
    // canRecv is not set, so the peer takes no uploads.
    addPeers({ peer(QStringLiteral("so"), QStringLiteral("SendOnly")) });
    clickRow(0);
    auto* nodePage = qobject_cast<NodeItemPage*>(page->currentPage());
    ASSERT_NE(nodePage, nullptr);
    // No node answers at the peer's address: its page shows it offline.
    ASSERT_TRUE(waitUntil(
        [&] { return nodePage->explorerView() && nodePage->explorerView()->offlinePage().isVisible(); }));
    // The refusal comes before any upload starts, so the path need not exist.
    nodePage->uploadFiles({ QStringLiteral("/tmp/x.txt") });
    EXPECT_TRUE(waitUntil(
        [&] { return ToastUtils::currentToastText(page) == QStringLiteral("此设备无法接收文件"); }));
    EXPECT_EQ(window->findChild<UploadProgressDialog*>(), nullptr);
}

// Started by the session: the window waits in the tray, or minimised where
// there is none.
TEST_F(DesktopAppFixture, StartedHiddenWaitsInTheTrayOrMinimised)
{
    for (const bool hasTray : { true, false }) {
        tray.available = hasTray;
        // The second argument asks for the hidden start. The shell is destroyed at the end of each
        // round, so the next one is built afresh with the other tray state.
        DesktopShell shell(context(), true);
        // With a tray the window is hidden, without one it is minimised, which Qt still counts as
        // visible; that is why both checks expect !hasTray.
        EXPECT_EQ(shell.window().isVisible(), !hasTray) << hasTray;
        EXPECT_EQ(shell.window().isMinimized(), !hasTray) << hasTray;
        shell.bringToFront();
        EXPECT_TRUE(shell.window().isVisible());
        EXPECT_FALSE(shell.window().isMinimized());
        // The usual size where the screen has room; never past its edges
        // (the test screen is narrower than the usual width).
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // boundedTo() takes the smaller of the two widths and of the two heights, each on its own,
        // so a screen that is just too narrow cuts the width and leaves the height.
        EXPECT_EQ(
            shell.window().size(), QSize(Theme::kWindowWidth, Theme::kWindowHeight).boundedTo(area.size()))
            << "the first showing has the window's size";
        EXPECT_TRUE(area.contains(shell.window().frameGeometry()));
    }
}

// The tray's menu: the transfer list brings the window with the list over
// it, the download folder opens in the file manager.
TEST_F(DesktopAppFixture, TrayMenuOpensTheTransferListAndTheDownloadFolder)
{
    // Starting hidden makes sure that the menu entry is what shows the window.
    DesktopShell shell(context(), true);
    ASSERT_TRUE(tray.shown);
    EXPECT_FALSE(shell.window().isVisible());
    ASSERT_NE(tray.action(QStringLiteral("传输列表")), nullptr);
    tray.action(QStringLiteral("传输列表"))->trigger();
    EXPECT_TRUE(shell.window().isVisible());
    auto* list = shell.window().findChild<TransferListPage*>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());

    ASSERT_NE(tray.action(QStringLiteral("打开下载文件夹")), nullptr);
    tray.action(QStringLiteral("打开下载文件夹"))->trigger();
    ASSERT_TRUE(app->saveDirMgr().defaultItem());
    EXPECT_EQ(launcher.openedPaths, QStringList { app->saveDirMgr().defaultItem()->getPath() });
}

// The first close to the tray says the program runs on; later closes, also
// after a restart, say nothing.
TEST_F(DesktopAppFixture, FirstCloseToTheTrayNotifiesOnce)
{
    // The outer round is a start of the program over the same settings, the inner one a close. Of
    // the four closes the first alone may notify.
    for (int start = 0; start < 2; ++start) {
        DesktopShell shell(context());
        for (int close = 0; close < 2; ++close) {
            shell.bringToFront();
            shell.window().close();
            EXPECT_FALSE(shell.window().isVisible());
        }
    }
    ASSERT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(notifier.shown[0].title, QStringLiteral("Wharfline 仍在后台运行"));
    EXPECT_TRUE(notifier.shown[0].actionKeys.isEmpty());
}

TEST_F(MainPageFixture, CaptionDoubleClickMaximisesAndRestores)
{
    QWidget& caption = page->caption();
    // A quarter along the caption and half way down; the check after it makes sure that no button
    // or label is hit.
    const QPoint title(caption.width() / 4, caption.height() / 2);
    EXPECT_EQ(caption.childAt(title), nullptr) << "a free spot of the caption";
    QTest::mouseDClick(&caption, Qt::LeftButton, {}, title);
    EXPECT_TRUE(window->isMaximized());
    QTest::mouseDClick(&caption, Qt::LeftButton, {}, title);
    EXPECT_FALSE(window->isMaximized());
}

TEST(DesktopShell, EnglishUnlessTheSystemSpeaksChinese)
{
    // The default locale and the installed translators belong to the whole process, so each round
    // removes its translators and the end restores the locale.
    const QLocale original;
    // Qt's file dialog must speak the window's language as well.
    const struct
    {
        QLocale::Language language;
        const char* ours;
        const char* qts;
    } cases[]
        = { { QLocale::English, "Devices", "Look in:" }, { QLocale::Chinese, "设备列表", "查找范围：" } };
    for (const auto& c : cases) {
        QLocale::setDefault(QLocale(c.language));
        QTranslator ours;
        QTranslator qts;
        DesktopShell::installTranslation(ours, qts);
        // The page's source texts are Chinese and Qt's are English, so each language has one text
        // that needs translating and one that may come back as it is.
        EXPECT_EQ(QCoreApplication::translate("WinMainPage", "设备列表"), QString::fromUtf8(c.ours));
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8(c.qts));
        QCoreApplication::removeTranslator(&ours);
        QCoreApplication::removeTranslator(&qts);
    }
    QLocale::setDefault(original);
}

// Leaving a page while its explorer still lists and draws thumbnails must
// not touch the page afterwards.
TEST_F(MainPageFixture, SwitchingPagesWhileThumbnailsLoad)
{
    const QString space = app->paths().getRootpath() + QStringLiteral("file/");
    for (int i = 0; i < 12; ++i) {
        QImage image(800, 600, QImage::Format_RGB32);
        // Hues run from 0 to 330 in steps of 30, so no two pictures are alike.
        image.fill(QColor::fromHsv(i * 30, 200, 200));
        ASSERT_TRUE(image.save(space + QStringLiteral("p%1.jpg").arg(i)));
    }
    addPeers({ peer(QStringLiteral("a")) });
    // Each round gives the page one more pass of the event loop before leaving, from none to
    // seven, so it is left at a different stage of its loading.
    for (int round = 0; round < 8; ++round) {
        page->navController().onMineSelected();
        for (int spin = 0; spin < round; ++spin)
            QCoreApplication::processEvents();
        page->navController().onNodeItemSelected(peer(QStringLiteral("a")));
        QCoreApplication::processEvents();
        page->navController().onShareContentSelected();
        QCoreApplication::processEvents();
    }
    page->navController().onMineSelected();
    // Let the pages' late answers arrive after the pages have gone.
    QTest::qWait(1500);
    EXPECT_EQ(page->currentPageKey(), QStringLiteral("mine"));
}

TEST_F(MainPageFixture, RenamedDeviceShowsItsLabelEverywhereAndAfterARestart)
{
    auto alice = peer(QStringLiteral("a"), QStringLiteral("Alice"));
    // Needed for the upload picker further down to offer Alice at all.
    alice->transferNode->canRecv = true;
    addPeers({ alice });
    ASSERT_TRUE(chooseFromRowMenu(0, QStringLiteral("重命名")));
    auto* dialog = openDialog<TextInputDialog>(window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), QStringLiteral("Alice")) << "starts from the name shown";
    dialog->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("书房"));
    ASSERT_TRUE(clickButton(dialog, QStringLiteral("确定")));

    EXPECT_EQ(rowData(0, MainNodeListController::NodeNameRole).toString(), QStringLiteral("书房"));
    EXPECT_EQ(rowData(0, Qt::ToolTipRole).toString(), QStringLiteral("书房\n地址：127.0.11.9:51016"));
    QTemporaryDir files;
    // The file is not created: the picker is opened just to read its row and closed without a
    // choice.
    page->offerUpload({ files.filePath(QStringLiteral("a.txt")) });
    auto* picker = openDialog<UploadTargetDialog>(window.get());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->rows().item(0)->text(), QStringLiteral("书房"));
    picker->close();
    EXPECT_FALSE(QString::fromUtf8(app->nodeMgr().getNodeListContextText()).contains(QStringLiteral("书房")))
        << "the label is this device's own";

    // A second reader on the same settings file sees what a restarted program would.
    SharePreferenceUtils reread(app->paths().settingsFilePath());
    EXPECT_EQ(PeerPrefs(reread).label(QStringLiteral("a")), QStringLiteral("书房"));

    // Emptied, the device's own name is back.
    ASSERT_TRUE(chooseFromRowMenu(0, QStringLiteral("重命名")));
    dialog = openDialog<TextInputDialog>(window.get());
    ASSERT_NE(dialog, nullptr);
    // An empty name is allowed here and means no label, so the row falls back to the name the peer
    // gave.
    dialog->findChild<QPlainTextEdit*>()->clear();
    ASSERT_TRUE(clickButton(dialog, QStringLiteral("确定")));
    EXPECT_EQ(rowData(0, MainNodeListController::NodeNameRole).toString(), QStringLiteral("Alice"));
}

TEST_F(MainPageFixture, ForgottenDeviceStaysAwayUntilItConnectsDirectly)
{
    // Builds new records on each call, so the second push carries nothing the manager may have
    // changed in the first.
    const auto pushedByA = [] {
        QuaymoverNodeContext list;
        list.nodeList = { peer(QStringLiteral("a"), QStringLiteral("Alice")),
            peer(QStringLiteral("b"), QStringLiteral("Bob")) };
        return list;
    };
    addPeers({ peer(QStringLiteral("a"), QStringLiteral("Alice")) });
    // The sender a is already in the list, so the merge adds b alone, as a peer known through a.
    app->nodeMgr().mergeContext(QStringLiteral("a"), pushedByA());
    ASSERT_EQ(list().rowCount(), 2);
    clickRow(1);
    ASSERT_EQ(page->currentPageKey(), QStringLiteral("nodeitem:b"));

    // b's page is open at this point, so forgetting must also move the selection off it.
    ASSERT_TRUE(chooseFromRowMenu(1, QStringLiteral("忘记此设备")));
    ASSERT_EQ(list().rowCount(), 1);
    EXPECT_EQ(rowData(0, MainNodeListController::NodeUuidRole).toString(), QStringLiteral("a"));
    EXPECT_EQ(page->currentPageKey(), QStringLiteral("mine")) << "its page went with it";

    // a's next push still lists b.
    app->nodeMgr().mergeContext(QStringLiteral("a"), pushedByA());
    EXPECT_EQ(list().rowCount(), 1);

    // A direct connection lifts the forgetting; a list from another peer does not.
    app->nodeMgr().onNodeConnect(*peer(QStringLiteral("b"), QStringLiteral("Bob"))->transferNode);
    ASSERT_EQ(list().rowCount(), 2);
    EXPECT_EQ(rowData(1, MainNodeListController::NodeUuidRole).toString(), QStringLiteral("b"));
}

TEST_F(MainPageFixture, CopyAddressPutsIpAndPortOnTheClipboard)
{
    auto bob = peer(QStringLiteral("b"), QStringLiteral("Bob"));
    // Another address and port, so the second copy cannot be mistaken for the first still on the
    // clipboard.
    bob->transferNode->nodeAddress = QStringLiteral("http://127.0.11.8:51017");
    addPeers({ peer(QStringLiteral("a"), QStringLiteral("Alice")), bob });
    ASSERT_TRUE(chooseFromRowMenu(0, QStringLiteral("复制地址")));
    EXPECT_EQ(clipboard.clipText, QStringLiteral("127.0.11.9:51016"));

    // From the keyboard: the menu key (the window system's keyboard menu
    // event) opens the menu of the current row.
    window->activateWindow();
    // A widget holds the keyboard focus only while its window is active, so this wait comes before
    // setFocus().
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QListView& view = page->peerList();
    view.setFocus(Qt::TabFocusReason);
    view.setCurrentIndex(list().index(1));
    // Both points are empty, since the keyboard names no place; the row comes from the view's
    // current index.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QCoreApplication::sendEvent(window->windowHandle(), &key);
    auto* menu = openDialog<ContextMenu>(window.get());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(clickButton(menu, QStringLiteral("复制地址")));
    EXPECT_EQ(clipboard.clipText, QStringLiteral("127.0.11.8:51017"));
}

TEST_F(MainPageFixture, DeviceFromAPeersListSaysThroughWhom)
{
    addPeers({ peer(QStringLiteral("a"), QStringLiteral("Alice")) });
    QuaymoverNodeContext pushed;
    // a lists itself as well, and stays a direct peer: its row names no one it was found through.
    pushed.nodeList = { peer(QStringLiteral("a"), QStringLiteral("Alice")),
        peer(QStringLiteral("c"), QStringLiteral("Carol")) };
    app->nodeMgr().mergeContext(QStringLiteral("a"), pushed);
    ASSERT_EQ(list().rowCount(), 2);
    EXPECT_EQ(rowData(0, MainNodeListController::FoundViaRole).toString(), QString());
    EXPECT_EQ(rowData(1, MainNodeListController::FoundViaRole).toString(), QStringLiteral("经由 Alice 发现"));

    // The peer goes by the name this device gives it.
    app->nodeMgr().setNodeLabel(QStringLiteral("a"), QStringLiteral("书房"));
    EXPECT_EQ(rowData(1, MainNodeListController::FoundViaRole).toString(), QStringLiteral("经由 书房 发现"));

    // Connecting itself outranks being listed by a, so the hint goes away.
    app->nodeMgr().onNodeConnect(*peer(QStringLiteral("c"), QStringLiteral("Carol"))->transferNode);
    EXPECT_EQ(rowData(1, MainNodeListController::FoundViaRole).toString(), QString())
        << "it connected itself";
}
