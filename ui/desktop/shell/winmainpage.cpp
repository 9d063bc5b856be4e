/*
 * Builds the content of the main window and switches the page beside the navigation column. A pick
 * in the column goes to m_navController, whose selectedChanged runs onSelectedUpdate(); that marks
 * the rows and lets buildNavMainPage() compare a text key with m_pageKey to keep or replace the
 * page. A start or stop of the server takes the same path, so the page must survive repeated
 * calls. Files given to offerUpload() select the chosen peer first and are then handed to its
 * page. The constructor makes the controllers before the views that use them, and leaves the
 * server start to the event loop.
 */
#include "ui/desktop/shell/winmainpage.h"

#include "clipboard/shareclipboardmgr.h"
#include "core/appconfig.h"
#include "core/apppathmgr.h"
#include "core/envconfig.h"
#include "core/errorreporter.h"
#include "core/logutils.h"
#include "server/selftransfernode.h"
#include "ui/desktop/devices/adddeviceviewhelper.h"
#include "ui/desktop/devices/autoconnectviewhelper.h"
#include "ui/desktop/settings/commonutils.h"
#include "ui/desktop/devices/devicerowmenu.h"
#include "ui/desktop/devices/mainminepage.h"
#include "ui/desktop/explorer/desktopexplorerview.h"
#include "ui/desktop/settings/feedbackdialog.h"
#include "ui/desktop/devices/mainnodeiconbuilder.h"
#include "ui/desktop/devices/mainnodelistcontroller.h"
#include "ui/desktop/devices/mainnoderowdelegate.h"
#include "ui/desktop/devices/mainselectednavcontroller.h"
#include "ui/desktop/shell/naventryrow.h"
#include "ui/desktop/explorer/nodeitempage.h"
#include "ui/desktop/kit/pagewidgets.h"
#include "ui/desktop/transfers/quaymoverlistviewhelper.h"
#include "ui/desktop/settings/settingsdialog.h"
#include "ui/desktop/clipboard/sharecontentpage.h"
#include "ui/desktop/clipboard/sharecontentviewhelper.h"
#include "ui/desktop/kit/svgutils.h"
#include "ui/desktop/kit/theme.h"
#include "ui/desktop/kit/toastutils.h"
#include "vendor/apphttphelper.h"
#include "ui/desktop/settings/updateviewhelper.h"
#include "ui/desktop/shell/uploadtargetdialog.h"
#include "ui/desktop/shell/windowcaptionwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace {
// Keys of the pages: two fixed ones, and the prefix plus the uuid for a peer, so a peer with uuid
// "a1" gets "nodeitem:a1" and two peers do not share a page.
const QString kMineKey = QStringLiteral("mine");
const QString kShareContentKey = QStringLiteral("sharecontent");
const QString kNodeKeyPrefix = QStringLiteral("nodeitem:");
// Light red, readable on the blue title bar.
const QColor kUpdateTipColour = QColor::fromRgba(0xFFFFC9C9);
}

WinMainPage::WinMainPage(DesktopContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_clipboard(context.clipboard)
    , m_navController(new MainSelectedNavController)
{
    // As a child, the controller is deleted by the QObject base, after the members are gone. So it
    // still exists while m_rowMenu, which was given a reference to it, is destroyed.
    m_navController->setParent(this);
    m_nodeListController = new MainNodeListController(m_context.nodeMgr, *m_navController, this);
    m_rowMenu = std::make_unique<DeviceRowMenu>(m_context.nodeMgr, *m_navController, m_clipboard);
    m_updates = new UpdateViewHelper(m_context.updateSource, m_context.launcher,
        m_context.paths.getAppCachePath(), m_context.envConfig.versionCode(), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_caption = new WindowCaptionWidget(this);
    layout->addWidget(m_caption);
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    layout->addLayout(body, 1);
    // Needs the controllers made above: the column connects its rows to them and takes the list's
    // model from them.
    body->addWidget(buildNavColumn());
    body->addWidget(
        PageWidgets::divider(this, Qt::Vertical, Theme::kNavDividerWidth, Theme::kBackgroundGrey));
    auto* pageHost = new QWidget(this);
    PageWidgets::setBackground(pageHost, Theme::kBackgroundGrey);
    // Stays empty until onSelectedUpdate() at the end of the constructor puts the first page in.
    m_pageArea = new QVBoxLayout(pageHost);
    m_pageArea->setContentsMargins(0, 0, 0, 0);
    body->addWidget(pageHost, 1);

    m_updateTip = new QPushButton(m_caption);
    m_updateTip->setObjectName(QStringLiteral("captionUpdateTip"));
    m_updateTip->setFlat(true);
    m_updateTip->setCursor(Qt::PointingHandCursor);
    m_updateTip->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; font-size: 12px; padding: 0 8px; }"
                       "QPushButton:hover { text-decoration: underline; }")
            .arg(kUpdateTipColour.name()));
    m_caption->addTrailingWidget(m_updateTip);
    // The action is read at the click, not here, so a press runs what the tip offers at that
    // moment.
    connect(
        m_updateTip, &QPushButton::clicked, this, [this] { m_updates->run(m_updates->titleTip().action); });
    connect(m_updates, &UpdateViewHelper::refreshed, this, &WinMainPage::refreshUpdateTip);
    // Sets the first state by hand, which hides the button as long as there is no text.
    refreshUpdateTip();

    // The window decides what closing means (hide to the tray, or minimise).
    connect(m_caption, &WindowCaptionWidget::closeRequested, this, [this] { window()->close(); });
    m_transferList = new QuaymoverListViewHelper(m_context, this);
    // Inserted after the update tip, yet it stands left of it: the caption keeps a fixed place for
    // this button.
    m_caption->setTransferListButton(m_transferList->build());
    connect(m_caption, &WindowCaptionWidget::feedbackRequested, this,
        [this] { FeedBackViewHelper::showFBDialog(this, m_context.vendor, m_context.config); });
    // Without a service, feedback has nowhere to go: no button that cannot work.
    if (auto* feedback = m_caption->findChild<QWidget*>(QStringLiteral("captionFeedback")))
        feedback->setVisible(m_context.vendor.isConfigured());
    connect(m_caption, &WindowCaptionWidget::settingsRequested, this, &WinMainPage::openSettings);
    connect(m_caption, &WindowCaptionWidget::productPageRequested, this, [this] {
        CommonUtils::openProductUrl(this, m_clipboard, m_context.launcher, m_context.config.productPageUrl);
    });

    // A direct connection: when a selection call that emits this returns, the page has already
    // been switched. uploadTo() relies on that.
    connect(
        m_navController, &MainSelectedNavController::selectedChanged, this, &WinMainPage::onSelectedUpdate);
    SelfTransferNode& node = m_context.selfNode;
    connect(&node, &CommonHttpServerEx::serverStarted, this, &WinMainPage::onSelectedUpdate);
    // The first start of the server is the moment to ask for a new version.
    connect(&node, &CommonHttpServerEx::serverStarted, this, [this] {
        // Without a service there is nothing to ask; only a press says so.
        if (std::exchange(m_updateChecked, true) || !m_updates->hasSource())
            return;
        // Reached at most once. The exchange above sets the flag before the source is tested, so
        // the first start uses up this check even when there is no source, and a restart of the
        // server does not ask again.
        startDetached(m_updates->checkUpdate());
    });
    connect(&node, &CommonHttpServerEx::serverStopped, this, &WinMainPage::onSelectedUpdate);
    // An error is only logged here; the selection and the page stay as they are.
    connect(&node, &CommonHttpServerEx::serverError, this,
        [](const CommonError& error) { LogUtils::e(error.message); });
    // Builds the first page without waiting for a signal. It must come after the rows and
    // m_pageArea exist, since it writes to both.
    onSelectedUpdate();
    // Started on the loop, once the window exists, so that a slow start
    // never delays the first paint. startServer() reports through the
    // signals above.
    QTimer::singleShot(0, this, [this] { m_context.selfNode.startServer(); });
}

// Defined here because the header only declares DeviceRowMenu, and the unique_ptr needs the full
// type to delete it.
WinMainPage::~WinMainPage() = default;

QWidget* WinMainPage::buildNavColumn()
{
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("navColumn"));
    column->setFixedWidth(Theme::kNavWidth);
    PageWidgets::setBackground(column, Qt::white);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Still without icon and text; refreshMineNavItem() fills them in on the first
    // onSelectedUpdate().
    m_mineRow = buildMineNavItem();
    layout->addWidget(m_mineRow);
    m_shareRow = buildShareContentNavItem();
    layout->addWidget(m_shareRow);
    layout->addWidget(buildHeaderRow());
    layout->addWidget(PageWidgets::divider(column, Qt::Horizontal, 1, Theme::kDivider));

    m_peerList = new QListView(column);
    m_peerList->setObjectName(QStringLiteral("peerList"));
    m_peerList->setAccessibleName(tr("设备列表"));
    m_peerList->setModel(m_nodeListController);
    // The view does not take ownership of a delegate, so the list is also made its parent.
    m_peerList->setItemDelegate(new MainNodeRowDelegate(m_peerList));
    m_peerList->setFrameShape(QFrame::NoFrame);
    m_peerList->setSelectionMode(QAbstractItemView::NoSelection);
    m_peerList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_peerList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PageWidgets::useThinScrollBar(m_peerList);
    // Reached by Tab, not by a click: the selected row shows itself, and a
    // focus frame only helps the keyboard.
    m_peerList->setFocusPolicy(Qt::TabFocus);
    // The view measures one row and uses that size for all, so the delegate must give every row
    // the same height.
    m_peerList->setUniformItemSizes(true);
    m_peerList->setMouseTracking(true);
    m_peerList->viewport()->setAttribute(Qt::WA_Hover);
    m_peerList->viewport()->setCursor(Qt::PointingHandCursor);
    // Click or Enter selects; the controller keeps the choice, not the view.
    connect(m_peerList, &QListView::activated, this, [this](const QModelIndex& index) {
        if (auto wrap = m_nodeListController->nodeAt(index.row()))
            m_navController->onNodeItemSelected(std::move(wrap));
    });
    // Where a style also activates on a single click, the same peer is selected twice. That is
    // harmless to the page, as the second call meets the same key and keeps it.
    connect(m_peerList, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (auto wrap = m_nodeListController->nodeAt(index.row()))
            m_navController->onNodeItemSelected(std::move(wrap));
    });
    // A right click, or the menu key on the current row.
    m_peerList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_peerList, &QWidget::customContextMenuRequested, this, [this](QPoint position) {
        // A point below the last row gives an invalid index with row -1; the menu opens only if
        // nodeAt() returns a peer. Scroll areas report this position in viewport coordinates, so
        // the viewport has to map it to the screen.
        if (auto wrap = m_nodeListController->nodeAt(m_peerList->indexAt(position).row()))
            m_rowMenu->open(this, m_peerList->viewport()->mapToGlobal(position), std::move(wrap));
    });
    // The list takes the height that the fixed rows above leave over.
    layout->addWidget(m_peerList, 1);
    return column;
}

NavEntryRow* WinMainPage::buildMineNavItem()
{
    auto* row = new NavEntryRow(this);
    row->setObjectName(QStringLiteral("mineRow"));
    connect(row, &NavEntryRow::clicked, m_navController, &MainSelectedNavController::onMineSelected);
    return row;
}

NavEntryRow* WinMainPage::buildShareContentNavItem()
{
    auto* row = new NavEntryRow(this);
    row->setObjectName(QStringLiteral("shareContentRow"));
    row->setIcon(SvgUtils::getSvgCommon(
        QStringLiteral("ic_clipboard"), Theme::kThemeBlue, Theme::kNodeIconSize, Theme::kNodeIconSize));
    // Its own entry, so that a language can choose a shorter word where the
    // quick-paste link shares the row.
    row->setText(tr("共享剪贴板", "navigation row"));
    auto* quickPaste = new QPushButton(tr("快捷粘贴"), row);
    quickPaste->setObjectName(QStringLiteral("quickPaste"));
    quickPaste->setFlat(true);
    quickPaste->setCursor(Qt::PointingHandCursor);
    quickPaste->setToolTip(tr("用系统剪贴板的文字替换共享剪贴板的内容"));
    quickPaste->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; font-size: 13px; padding: 4px; }"
                       "QPushButton:hover { text-decoration: underline; }")
            .arg(Theme::kLinkBlue.name()));
    connect(quickPaste, &QPushButton::clicked, this,
        [this] { ShareContentViewHelper::onFastPaste(this, m_context.shareClipBoardMgr, m_clipboard); });
    row->addTrailingWidget(quickPaste);
    connect(row, &NavEntryRow::clicked, m_navController, &MainSelectedNavController::onShareContentSelected);
    return row;
}

QWidget* WinMainPage::buildHeaderRow()
{
    auto* header = new QWidget(this);
    header->setFixedHeight(Theme::kNavHeaderHeight);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(12, 0, 6, 0);
    auto* title = new QLabel(tr("设备列表"), header);
    title->setStyleSheet(
        QStringLiteral("color: %1; font-weight: bold; font-size: 14px;").arg(Theme::kThemeBlue.name()));
    layout->addWidget(title);
    layout->addStretch(1);
    // The stretches on both sides share the free width equally, which centres this between the
    // title and the add button.
    layout->addWidget(new AutoConnectViewHelper(m_context.autoConnectMgr, header));
    layout->addStretch(1);
    auto* add = new QToolButton(header);
    add->setObjectName(QStringLiteral("addDevice"));
    add->setIcon(SvgUtils::icon(QStringLiteral("ic_add"), Theme::kThemeBlue));
    add->setIconSize(QSize(22, 22));
    add->setAutoRaise(true);
    add->setCursor(Qt::PointingHandCursor);
    add->setToolTip(tr("添加设备"));
    add->setAccessibleName(tr("添加设备"));
    connect(add, &QToolButton::clicked, this, [this] {
        AddDeviceViewHelper::showAddDeviceDialog(
            this, m_context.nodeMgr, m_context.selfNode, &m_context.nearbyMgr);
    });
    layout->addWidget(add);
    return header;
}

void WinMainPage::refreshMineNavItem()
{
    const auto self = m_context.selfNode.getSelfNode();
    // The fallback name goes to the avatar as well, so icon and text are made from the same name.
    const QString name = self->nodeName.isEmpty() ? tr("我的设备") : self->nodeName;
    m_mineRow->setIcon(
        MainNodeIconBuilder::buildAvatar(self->nodeUuid, name, self->nodePlat, Theme::kNodeIconSize));
    m_mineRow->setText(name);
}

// Runs on a change of selection, on a start or stop of the server, and once from the constructor.
// Calling it again is cheap for the page area, since an unchanged key keeps the page.
void WinMainPage::onSelectedUpdate()
{
    refreshMineNavItem();
    const auto key = m_navController->navKey();
    m_mineRow->setSelected(key == MainSelectedNavController::NavKey::Mine);
    m_shareRow->setSelected(key == MainSelectedNavController::NavKey::ShareContent);
    buildNavMainPage();
}

void WinMainPage::buildNavMainPage()
{
    // This device's page is the fallback: it is also used when the navigation key says NodeItem
    // but no node is selected.
    QString key = kMineKey;
    const auto selected = m_navController->selectedNode();
    if (m_navController->navKey() == MainSelectedNavController::NavKey::NodeItem && selected)
        key = kNodeKeyPrefix + selected->transferNode->nodeUuid;
    else if (m_navController->navKey() == MainSelectedNavController::NavKey::ShareContent)
        key = kShareContentKey;
    // The same key keeps the page and all its state; another key gets a
    // new page.
    if (key != m_pageKey || !m_page) {
        if (m_page) {
            m_pageArea->removeWidget(m_page);
            // Deleted later, because this can run inside a signal that started in the old page;
            // the page stays valid until control is back in the event loop.
            m_page->deleteLater();
        }
        m_page = createPage(key);
        m_pageKey = key;
        m_pageArea->addWidget(m_page);
    }
    // Refreshed even when the page was kept, so that a start or stop of the server shows on it.
    // The cast gives null for the other pages, which get no refresh here.
    if (auto* mine = qobject_cast<MainMinePage*>(m_page))
        mine->refresh();
}

// The key decides the type of page, but a peer itself is read from the controller again. So this
// must run while the selection that the key was built from still holds. A key that is neither a
// peer's nor this device's falls through to the shared clipboard.
QWidget* WinMainPage::createPage(const QString& key)
{
    if (key.startsWith(kNodeKeyPrefix))
        return new NodeItemPage(m_context, m_navController->selectedNode(), this);
    if (key == kMineKey) {
        auto* mine = new MainMinePage(m_context, this);
        connect(mine, &MainMinePage::nodeNameChanged, this, &WinMainPage::refreshMineNavItem);
        // The factory captures a copy of the context, so it holds no pointer to this page.
        const DesktopContext context = m_context;
        mine->setExplorerFactory([context](const SaveDirItem& space, QWidget* parent) -> QWidget* {
            // The uri is the id and a colon with nothing after it: an id of "disk1" gives
            // "disk1:".
            return DesktopExplorerView::local(context, FileUri(space.sdId + QLatin1Char(':')), parent);
        });
        // Looks the view up at each request instead of keeping a pointer, as the page may show
        // another one by then. Null means there is no explorer to act on, and the handlers below
        // then do nothing. Capturing mine as a plain pointer holds, because only signals of mine
        // run this.
        const auto explorer = [mine] { return qobject_cast<DesktopExplorerView*>(mine->explorerView()); };
        connect(mine, &MainMinePage::newFolderRequested, this, [explorer] {
            if (auto* view = explorer())
                view->controller().onNewFolder();
        });
        connect(mine, &MainMinePage::uploadRequested, this, [explorer](const QStringList& paths) {
            if (auto* view = explorer())
                startDetached(view->controller().addFilesToCur(paths)); // shows its own progress
        });
        connect(mine, &MainMinePage::refreshRequested, this, [explorer] {
            if (auto* view = explorer())
                startDetached(view->controller().refreshList()); // under the loading overlay
        });
        return mine;
    }
    return new ShareContentPage(m_context, this);
}

void WinMainPage::openSettings()
{
    // Shares m_updates with the title bar, so a refresh started from the dialog reaches the tip as
    // well.
    auto* dialog = new SettingsDialog(this, m_context, *m_updates);
    dialog->open();
}

void WinMainPage::refreshUpdateTip()
{
    const QString text = m_updates->titleTip().text;
    m_updateTip->setText(text);
    // A flat button without text would still take room and clicks, so it is hidden.
    m_updateTip->setVisible(!text.isEmpty());
}

void WinMainPage::offerUpload(const QStringList& files)
{
    // Taken once: the dialog builds its rows from this list, so a peer that comes online while it
    // is open is not offered.
    const auto peers = m_nodeListController->receivingPeers();
    if (peers.isEmpty()) {
        ToastUtils::showToast(this, tr("没有可以接收文件的在线设备"));
        return;
    }
    auto* dialog = new UploadTargetDialog(this, peers, int(files.size()));
    // The files are captured by value, since the pick comes after this method has returned and the
    // caller's list may be gone. If the dialog closes without a pick, nothing is selected or
    // uploaded.
    connect(dialog, &UploadTargetDialog::peerChosen, this,
        [this, files](const std::shared_ptr<TransferNodeWrap>& peer) { uploadTo(peer, files); });
    dialog->open();
}

void WinMainPage::openTransferList()
{
    m_transferList->openList(m_caption);
}

void WinMainPage::uploadTo(const std::shared_ptr<TransferNodeWrap>& peer, const QStringList& files)
{
    // Selecting builds the peer's page at once, or keeps it with its folder.
    m_navController->onNodeItemSelected(peer);
    // m_page may be read only after the selection above, which can replace it. If the current page
    // is not a peer's page, the cast gives null and no file is sent.
    if (auto* nodePage = qobject_cast<NodeItemPage*>(m_page))
        nodePage->uploadFiles(files);
}
