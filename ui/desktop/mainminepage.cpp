/*
 * Shows this device's name, address and connection code, a toolbar for its storage spaces, and
 * below that an explorer view made by a factory handed in from outside. Moving to another space
 * goes through changeSD(), which swaps the explorer, announces the space and refreshes the texts.
 * The address area follows the server's signals, the list of spaces follows the manager's. Slow
 * work runs in coroutines under a loading overlay, started from clicks and not awaited. The page
 * may be destroyed during such a wait, so the steps under the overlay use only the node or the
 * manager, and code that needs the page afterwards checks a QPointer first.
 */
#include "ui/desktop/mainminepage.h"

#include "core/sharepreferenceutils.h"
#include "files/savedirmgr.h"
#include "peers/iputils.h"
#include "platform/desktoplauncher.h"
#include "server/selftransfernode.h"
#include "ui/desktop/addsavedirdialog.h"
#include "ui/desktop/commonviewhelper.h"
#include "ui/desktop/dialogviewhelper.h"
#include "ui/desktop/fileselector.h"
#include "ui/desktop/qrcodedialog.h"
#include "ui/desktop/serveraddressdialog.h"
#include "ui/desktop/sidewaysscrollarea.h"
#include "ui/desktop/svgutils.h"
#include "ui/desktop/theme.h"
#include "ui/desktop/toastutils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace {
constexpr int kPadding = 16;
constexpr int kToolbarHeight = 44;
constexpr int kToolIconSize = 20;
constexpr int kDropDownEntryHeight = 48;
const QColor kWarningRed = QColor::fromRgba(0xFFE53935);
// A server that neither starts nor fails within this time is left to its
// own signals; the overlay must not stay up for ever.
constexpr auto kServerSettleLimit = std::chrono::seconds(15);

// Without autoFillBackground a plain child widget paints no background of its own, and the palette
// colour would not show.
void setBackground(QWidget* widget, const QColor& colour)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

// The label has no parent yet; the layout it is added to provides one. name() writes the colour as
// #rrggbb, so an alpha value would be lost.
QLabel* label(const QString& text, const QColor& colour, int pixelSize)
{
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(colour.name()).arg(pixelSize));
    return l;
}

QPushButton* textButton(const QString& objectName, const QColor& colour)
{
    auto* button = new QPushButton;
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 4px; font-size: 14px; }"
                       "QPushButton:hover { text-decoration: underline; }")
            .arg(colour.name()));
    return button;
}

// Waits until the server has left a starting or stopping state, by its
// signals and within a bound.
QCoro::Task<> waitForServerSettled(SelfTransferNode& node)
{
    const auto busy = [&node] {
        return node.state() == EServerState::ESS_Starting || node.state() == EServerState::ESS_Stopping;
    };
    if (!busy())
        co_return;
    // One timer serves as both limit and wake-up: it fires after 15 seconds, or as soon as a
    // signal restarts it with 0. Going through the timer also means that the coroutine resumes
    // from the event loop and not in the middle of the node's signal. As the context object of the
    // connections, the timer takes them along when it is destroyed at the end of the coroutine.
    QTimer gate;
    gate.setSingleShot(true);
    gate.start(kServerSettleLimit);
    const auto settle = [&gate] { gate.start(0); };
    QObject::connect(&node, &CommonHttpServerEx::serverStarted, &gate, settle);
    QObject::connect(&node, &CommonHttpServerEx::serverStopped, &gate, settle);
    QObject::connect(&node, &CommonHttpServerEx::serverError, &gate, settle);
    co_await gate;
}

// Restarts the server on another address. The stop is waited out first, so that startServer() is
// not called on a node that is still stopping, unless the limit has run out. The address is taken
// by value because the coroutine outlives the call that started it.
QCoro::Task<> switchTo(SelfTransferNode& node, ServerAddressItem address)
{
    node.selectPrefServerInterface(address);
    node.stopServer();
    co_await waitForServerSettled(node);
    node.startServer();
    co_await waitForServerSettled(node);
}

// Hands the result out through a pointer, since the overlay runs tasks that return nothing. The
// target must live until the task is done; addSpace() keeps it in its own coroutine frame, which
// is suspended for that time.
QCoro::Task<> addTo(SaveDirMgr& mgr, QString path, QString alias, std::optional<SaveDirItem>* added)
{
    *added = co_await mgr.addAndSaveItem(std::move(path), std::move(alias));
}

QCoro::Task<> deleteFrom(SaveDirMgr& mgr, SaveDirItem item)
{
    co_await mgr.deleteItem(std::move(item));
}

QCoro::Task<> renameIn(SaveDirMgr& mgr, QString sdId, QString name)
{
    co_await mgr.renameItem(std::move(sdId), std::move(name));
}
}

MainMinePage::MainMinePage(DesktopContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_clipboard(context.clipboard)
{
    setObjectName(QStringLiteral("mine"));
    // With no spaces at all, the selection stays a default-constructed item. No explorer is made
    // yet either: that happens once setExplorerFactory() is called.
    m_spaceItems = m_context.saveDirMgr.getItems();
    if (!m_spaceItems.isEmpty())
        m_selectedItem = m_spaceItems.first();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* info = new QWidget(this);
    info->setObjectName(QStringLiteral("mineInfo"));
    setBackground(info, Qt::white);
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(kPadding, 12, kPadding, 10);
    infoLayout->setSpacing(6);
    infoLayout->addWidget(buildNameRow());
    infoLayout->addWidget(buildAddressArea());
    layout->addWidget(info);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    setBackground(divider, Theme::kDivider);
    layout->addWidget(divider);
    layout->addWidget(buildToolbar());

    m_explorerSlot = new QWidget(this);
    m_explorerSlot->setObjectName(QStringLiteral("explorerSlot"));
    setBackground(m_explorerSlot, Theme::kBackgroundGrey);
    m_explorerLayout = new QVBoxLayout(m_explorerSlot);
    m_explorerLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_explorerSlot, 1);

    SelfTransferNode& node = m_context.selfNode;
    connect(&node, &CommonHttpServerEx::serverStarted, this, &MainMinePage::refreshAddressArea);
    connect(&node, &CommonHttpServerEx::serverStopped, this, &MainMinePage::refreshAddressArea);
    connect(&node, &CommonHttpServerEx::serverError, this, &MainMinePage::refreshAddressArea);
    connect(&m_context.saveDirMgr, &SaveDirMgr::itemsChanged, this, &MainMinePage::onSpacesChanged);
    // Comes last, because it writes into labels and buttons that the build functions above have to
    // create first.
    refresh();
}

MainMinePage::~MainMinePage() = default;

QWidget* MainMinePage::buildNameRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(label(tr("设备名:    "), Theme::kTextPrimary, 14));
    // Empty until refresh() fills in the node's name.
    m_name = label(QString(), Theme::kTextPrimary, 14);
    m_name->setObjectName(QStringLiteral("deviceName"));
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_name);
    auto* edit = new QToolButton;
    edit->setObjectName(QStringLiteral("editDeviceName"));
    edit->setIcon(SvgUtils::icon(QStringLiteral("ic_edit"), Theme::kThemeBlue));
    edit->setIconSize(QSize(16, 16));
    edit->setAutoRaise(true);
    edit->setCursor(Qt::PointingHandCursor);
    edit->setToolTip(tr("修改设备名"));
    edit->setAccessibleName(tr("修改设备名"));
    connect(edit, &QToolButton::clicked, this, &MainMinePage::editNodeName);
    layout->addWidget(edit);
    layout->addStretch(1);
    m_nameScroll = new SidewaysScrollArea(row, this);
    return m_nameScroll;
}

// Builds the address row, the hint about several addresses and the notice about the network
// together. Which of them can be seen is decided later, by refreshAddressArea() alone.
QWidget* MainMinePage::buildAddressArea()
{
    auto* area = new QWidget;
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_switch = textButton(QStringLiteral("switchAddress"), Theme::kLinkBlue);
    m_switch->setText(tr("切换"));
    connect(m_switch, &QPushButton::clicked, this, &MainMinePage::showServerAddressDialog);
    layout->addWidget(m_switch);
    layout->addWidget(label(tr("设备地址:"), Theme::kTextPrimary, 14));
    m_address = textButton(QStringLiteral("serverAddress"), Theme::kThemeBlue);
    m_address->setToolTip(tr("复制"));
    // Reads the button's text at the time of the click, so what is copied is what the user sees,
    // even after the address has changed.
    connect(m_address, &QPushButton::clicked, this, [this] { m_clipboard.copyStr(this, m_address->text()); });
    layout->addWidget(m_address);
    layout->addSpacing(12);
    layout->addWidget(label(tr("连接码:"), Theme::kTextPrimary, 14));
    m_code = textButton(QStringLiteral("connectionCode"), Theme::kThemeBlue);
    QFont codeFont = m_code->font();
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    m_code->setFont(codeFont);
    m_code->setToolTip(tr("复制"));
    connect(m_code, &QPushButton::clicked, this, [this] { m_clipboard.copyStr(this, m_code->text()); });
    layout->addWidget(m_code);
    auto* qr = new QToolButton;
    qr->setObjectName(QStringLiteral("showQrCode"));
    qr->setIcon(SvgUtils::icon(QStringLiteral("ic_qrcode"), Theme::kThemeBlue));
    qr->setIconSize(QSize(18, 18));
    qr->setAutoRaise(true);
    qr->setCursor(Qt::PointingHandCursor);
    qr->setToolTip(tr("二维码"));
    qr->setAccessibleName(tr("二维码"));
    connect(qr, &QToolButton::clicked, this, &MainMinePage::showQrCode);
    layout->addWidget(qr);
    layout->addStretch(1);
    m_addressScroll = new SidewaysScrollArea(row);
    column->addWidget(m_addressScroll);

    m_tip = new QWidget;
    m_tip->setObjectName(QStringLiteral("multiAddressTip"));
    auto* tipLayout = new QHBoxLayout(m_tip);
    tipLayout->setContentsMargins(0, 0, 0, 0);
    tipLayout->setSpacing(6);
    auto* tipText
        = label(tr("此设备地址存在多个,如果其它设备连接不上，请尝试点击上面的切换"), kWarningRed, 12);
    tipText->setWordWrap(true);
    tipLayout->addWidget(tipText);
    auto* dismiss = textButton(QStringLiteral("hideMultiAddressTip"), kWarningRed);
    dismiss->setText(tr("不再提示"));
    // Relies on textButton() writing the size as exactly 14px. Spelt differently there, the
    // replacement would find nothing and this button would silently keep the larger text.
    dismiss->setStyleSheet(dismiss->styleSheet().replace(QStringLiteral("14px"), QStringLiteral("12px")));
    connect(dismiss, &QPushButton::clicked, this, &MainMinePage::hideMultiAddressTip);
    tipLayout->addWidget(dismiss, 0, Qt::AlignTop);
    tipLayout->addStretch(1);
    column->addWidget(m_tip);

    m_noNetwork = label(tr("请连接网络"), kWarningRed, 14);
    m_noNetwork->setObjectName(QStringLiteral("noNetwork"));
    column->addWidget(m_noNetwork);
    return area;
}

// The button shows no text, so the same string serves as tooltip and as the name read out by
// screen readers. The object name matters to the code as well: showSpaceMenu() finds its button by
// it.
QToolButton* MainMinePage::toolIcon(const QString& icon, const QString& text, const char* name)
{
    auto* button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setIcon(SvgUtils::icon(icon, Theme::kThemeBlue));
    button->setIconSize(QSize(kToolIconSize, kToolIconSize));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(text);
    button->setAccessibleName(text);
    return button;
}

QWidget* MainMinePage::buildToolbar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("mineToolbar"));
    bar->setFixedHeight(kToolbarHeight);
    setBackground(bar, Qt::white);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(kPadding, 0, 10, 0);
    layout->setSpacing(4);
    layout->addWidget(label(tr("当前存储空间:"), Theme::kTextSecondary, 12));

    m_spaceButton = new QToolButton;
    m_spaceButton->setObjectName(QStringLiteral("spaceDropDownButton"));
    m_spaceButton->setIcon(SvgUtils::icon(QStringLiteral("ic_arrow_down"), Theme::kThemeBlue));
    m_spaceButton->setIconSize(QSize(14, 14));
    m_spaceButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The arrow after the name, as drop-downs have it.
    m_spaceButton->setLayoutDirection(Qt::RightToLeft);
    m_spaceButton->setAutoRaise(true);
    m_spaceButton->setCursor(Qt::PointingHandCursor);
    m_spaceButton->setAccessibleName(tr("当前存储空间:"));
    m_spaceButton->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; font-size: 14px; }").arg(Theme::kThemeBlue.name()));
    connect(m_spaceButton, &QToolButton::clicked, this, &MainMinePage::showSpaceDropDown);
    layout->addWidget(m_spaceButton);

    // Only the empty menu is made here; showSpaceDropDown() fills it each time it opens. The
    // entries of m_spaceMenu below are fixed and are added once.
    m_spaceDropDown = new QMenu(this);
    m_spaceDropDown->setObjectName(QStringLiteral("spaceDropDown"));
    m_spaceDropDown->setStyleSheet(
        QStringLiteral("QMenu { background: white; padding: 4px 0; }"
                       "QMenu::item { height: %1px; padding: 0 24px; font-size: 14px; }"
                       "QMenu::item:selected { background: %2; }")
            .arg(kDropDownEntryHeight)
            .arg(Theme::kHoverGrey.name()));

    auto* folder = toolIcon(QStringLiteral("ic_reveal"), tr("打开存储空间对应的文件夹"), "openSpaceFolder");
    connect(folder, &QToolButton::clicked, this, &MainMinePage::openSpaceFolder);
    layout->addWidget(folder);

    // Elsewhere this menu exists only on Windows; left out, users of other
    // systems would have no way to add, delete or rename a storage space.
    auto* more = toolIcon(QStringLiteral("ic_more_vert"), tr("存储空间"), "spaceMenuButton");
    connect(more, &QToolButton::clicked, this, &MainMinePage::showSpaceMenu);
    layout->addWidget(more);
    m_spaceMenu = new QMenu(this);
    m_spaceMenu->setObjectName(QStringLiteral("spaceMenu"));
    m_spaceMenu->setStyleSheet(
        QStringLiteral("QMenu { background: white; border: 1px solid %1; padding: 4px 0; }"
                       "QMenu::item { padding: 8px 20px; font-size: 13px; }"
                       "QMenu::item:selected { background: %2; }")
            .arg(Theme::kDivider.name(), Theme::kHoverGrey.name()));
    connect(m_spaceMenu->addAction(tr("添加存储空间")), &QAction::triggered, this, &MainMinePage::onAddDir);
    connect(m_spaceMenu->addAction(tr("删除当前存储空间")), &QAction::triggered, this, [this] {
        deleteCurrentSpace(); // not awaited: the page guards itself across the wait
    });
    connect(
        m_spaceMenu->addAction(tr("修改名称")), &QAction::triggered, this, &MainMinePage::renameCurrentSpace);

    layout->addStretch(1);
    auto* newFolder = toolIcon(QStringLiteral("ic_new_folder"), tr("新建文件夹"), "newFolder");
    connect(newFolder, &QToolButton::clicked, this, &MainMinePage::newFolderRequested);
    layout->addWidget(newFolder);
    auto* upload = toolIcon(QStringLiteral("ic_upload"), tr("添加文件"), "uploadFiles");
    connect(upload, &QToolButton::clicked, this, &MainMinePage::uploadFiles);
    layout->addWidget(upload);
    auto* reload = toolIcon(QStringLiteral("ic_refresh"), tr("刷新"), "refreshList");
    connect(reload, &QToolButton::clicked, this, &MainMinePage::refreshRequested);
    layout->addWidget(reload);
    return bar;
}

// Runs changeSD() with the space already selected, so the explorer appears at once. Receivers of
// spaceChanged are therefore told here too, although the space is the same. An empty factory
// removes the present view and leaves the slot blank.
void MainMinePage::setExplorerFactory(ExplorerFactory factory)
{
    m_explorerFactory = std::move(factory);
    changeSD(m_selectedItem);
}

// Replaces the explorer even if the space is the one already shown, so callers that want to keep
// the view compare the sdId first.
void MainMinePage::changeSD(const SaveDirItem& space)
{
    m_selectedItem = space;
    if (m_explorerView) {
        m_explorerLayout->removeWidget(m_explorerView);
        // deleteLater() lets a signal or event of the old view that is still being handled finish
        // before the view goes. It is taken out of the layout first, so that the new one gets the
        // whole slot.
        m_explorerView->deleteLater();
        m_explorerView = nullptr;
    }
    if (m_explorerFactory) {
        m_explorerView = m_explorerFactory(space, m_explorerSlot);
        // The factory may return null; the slot then stays empty.
        if (m_explorerView)
            m_explorerLayout->addWidget(m_explorerView);
    }
    // Sent once the selection and the explorer are in place, so that receivers find the page
    // already switched.
    Q_EMIT spaceChanged(space);
    refresh();
}

void MainMinePage::refresh()
{
    const auto self = m_context.selfNode.getSelfNode();
    // An unnamed node gets a placeholder here, but editNodeName() starts from the real, empty
    // name.
    m_name->setText(self->nodeName.isEmpty() ? tr("未设置") : self->nodeName);
    m_nameScroll->fitHeight();
    refreshAddressArea();
    refreshSpaceButton();
}

// Any state other than started, including starting and stopping, hides the address row and shows
// the network notice. With the server started and one address, only the row is seen, without the
// switch button. With two addresses the button appears, and the hint as well while the stored
// setting still allows it.
void MainMinePage::refreshAddressArea()
{
    SelfTransferNode& node = m_context.selfNode;
    const bool started = node.state() == EServerState::ESS_Started;
    const bool several = node.addressList().size() > 1;
    m_addressScroll->setVisible(started);
    m_noNetwork->setVisible(!started);
    m_tip->setVisible(started && several && SPHelper(m_context.prefs).getShowMultiAddressTips());
    // The address and code keep their last texts while hidden; they are read from the node again
    // at the next start.
    if (!started)
        return;
    m_switch->setVisible(several);
    m_address->setText(node.getServerAddress());
    m_code->setText(IPUtils::ipStrToCode(node.getIPStr()));
    m_addressScroll->fitHeight();
}

void MainMinePage::refreshSpaceButton()
{
    m_spaceButton->setText(m_selectedItem.name);
}

// Brings the page in line with the manager's list, matching spaces by sdId because names can
// change. With b selected, a new list of a and b only updates the button's text, while a and c
// moves the page to a. If the list is empty, the old selection and its explorer stay.
void MainMinePage::onSpacesChanged()
{
    m_spaceItems = m_context.saveDirMgr.getItems();
    for (const SaveDirItem& item : std::as_const(m_spaceItems)) {
        if (item.sdId == m_selectedItem.sdId) {
            // A rename: the same space, so the explorer stays.
            m_selectedItem = item;
            refreshSpaceButton();
            return;
        }
    }
    if (!m_spaceItems.isEmpty())
        changeSD(m_spaceItems.first());
}

void MainMinePage::showSpaceDropDown()
{
    // Filled anew each time, so names and the tick are current. clear() also deletes the old
    // actions, and their connections with them.
    m_spaceDropDown->clear();
    for (const SaveDirItem& item : std::as_const(m_spaceItems)) {
        QAction* action = m_spaceDropDown->addAction(item.name);
        action->setCheckable(true);
        action->setChecked(item.sdId == m_selectedItem.sdId);
        // The item is captured by value, because m_spaceItems may be replaced while the menu is
        // open.
        connect(action, &QAction::triggered, this, [this, item] {
            // Choosing the ticked entry must not rebuild the explorer.
            if (item.sdId != m_selectedItem.sdId)
                changeSD(item);
        });
    }
    // Keeps the menu at least as wide as the button it hangs from.
    m_spaceDropDown->setMinimumWidth(m_spaceButton->width());
    m_spaceDropDown->popup(m_spaceButton->mapToGlobal(QPoint(0, m_spaceButton->height())));
}

void MainMinePage::showSpaceMenu()
{
    // The name has to match the one given in buildToolbar(), as the button found is used straight
    // away.
    auto* button = findChild<QToolButton*>(QStringLiteral("spaceMenuButton"));
    m_spaceMenu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

TextInputDialog* MainMinePage::editNodeName()
{
    QPointer<MainMinePage> self(this);
    TextInputDialogOptions options;
    options.canInputEmpty = false;
    options.initText = m_context.selfNode.getSelfNode()->nodeName;
    // The callback's result decides about the dialog: false keeps it open, true lets it close. The
    // length check needs nothing of the page and so may come before the check that the page still
    // exists. size() counts UTF-16 units, so a character such as an emoji usually counts as two or
    // more.
    return DialogViewHelper::showCommonTextInputDialog(
        this,
        [self](const QString& name) {
            // Too long: the dialog simply stays, as the hint already says why.
            if (name.size() > kMaxNameLength)
                return false;
            if (!self)
                return true;
            // The page is refreshed and the change announced only if the node reports success; the
            // dialog closes either way.
            if (self->m_context.selfNode.setNodeName(name)) {
                self->refresh();
                Q_EMIT self->nodeNameChanged();
            }
            return true;
        },
        tr("最长不超过20个字"), options);
}

QrCodeDialog* MainMinePage::showQrCode()
{
    return QrCodeDialog::showQrCode(this, m_context.selfNode.getUrl());
}

ServerAddressDialog* MainMinePage::showServerAddressDialog()
{
    SelfTransferNode& node = m_context.selfNode;
    auto* dialog = new ServerAddressDialog(this, node.addressList(), node.getPort());
    connect(dialog, &ServerAddressDialog::addressChosen, this, [this](const ServerAddressItem& address) {
        switchServerAddress(address); // not awaited: runs under the overlay, the page guards itself
    });
    dialog->open();
    return dialog;
}

// Restarts the server on the chosen address; choosing the current one changes nothing. The address
// comes by value, since the signal's reference need not last as long as this coroutine. Nothing of
// the page is used after the wait, so no QPointer is needed: the new address reaches the screen
// through the node's signals.
QCoro::Task<> MainMinePage::switchServerAddress(ServerAddressItem address)
{
    SelfTransferNode& node = m_context.selfNode;
    if (node.isAddressSameAsCur(address))
        co_return;
    // The node outlives the page, so the steps need nothing of the page.
    // Lambdas stay out of co_await expressions: gcc 12 destroys their
    // captures twice.
    std::function<QCoro::Task<>()> steps = [&node, address] { return switchTo(node, address); };
    co_await CommonViewHelper::asyncWrapWithLoadingEx(this, std::move(steps));
}

void MainMinePage::hideMultiAddressTip()
{
    SPHelper(m_context.prefs).setShowMultiAddressTips();
    // The hint is not hidden directly. The stored setting is read again there, which keeps the
    // condition in one place.
    refreshAddressArea();
}

AddSaveDirDialog* MainMinePage::onAddDir()
{
    auto* dialog = new AddSaveDirDialog(this, m_context.fileDialogs);
    connect(dialog, &AddSaveDirDialog::confirmed, this, [this](const QString& path, const QString& alias) {
        addSpace(path, alias); // not awaited: the page guards itself across the wait
    });
    dialog->open();
    return dialog;
}

// Saves a new space and moves the page to it. The manager is fetched before the wait, because
// m_context cannot be reached once the page is gone. If no item comes back, the page stays where
// it is.
QCoro::Task<> MainMinePage::addSpace(QString path, QString alias)
{
    QPointer<MainMinePage> self(this);
    SaveDirMgr& mgr = m_context.saveDirMgr;
    std::optional<SaveDirItem> added;
    std::function<QCoro::Task<>()> add
        = [&mgr, &added, path, alias] { return addTo(mgr, path, alias, &added); };
    co_await CommonViewHelper::asyncWrapWithLoadingEx(this, std::move(add));
    if (!self || !added)
        co_return;
    m_spaceItems = mgr.getItems();
    // The manager's signal would not be enough for this: onSpacesChanged() keeps a selection that
    // still exists, so the page would stay on the old space.
    changeSD(*added);
}

QCoro::Task<> MainMinePage::deleteCurrentSpace()
{
    if (m_selectedItem.isDefault) {
        ToastUtils::showSnackBar(this, tr("默认目录不能删除"));
        co_return;
    }
    QPointer<MainMinePage> self(this);
    SaveDirMgr& mgr = m_context.saveDirMgr;
    // A copy, because onSpacesChanged() may change m_selectedItem while the deletion is still
    // running.
    const SaveDirItem doomed = m_selectedItem;
    std::function<QCoro::Task<>()> remove = [&mgr, doomed] { return deleteFrom(mgr, doomed); };
    co_await CommonViewHelper::asyncWrapWithLoadingEx(this, std::move(remove));
    if (!self)
        co_return;
    // Say a, b and c exist and b is deleted. If itemsChanged has already moved the page to a, the
    // ids below are equal and the explorer is not built a second time; otherwise the page moves to
    // a now.
    m_spaceItems = mgr.getItems();
    // The manager's signal may have moved the page on already.
    if (!m_spaceItems.isEmpty() && m_selectedItem.sdId != m_spaceItems.first().sdId)
        changeSD(m_spaceItems.first());
}

// Returns null for the default space, which cannot be renamed, so a caller has to check the
// result.
TextInputDialog* MainMinePage::renameCurrentSpace()
{
    if (m_selectedItem.isDefault) {
        ToastUtils::showSnackBar(this, tr("此为默认目录"));
        return nullptr;
    }
    QPointer<MainMinePage> self(this);
    // Fixed when the dialog opens, so the name goes to the space it was asked for, even if another
    // is selected by the time it is confirmed.
    const QString sdId = m_selectedItem.sdId;
    TextInputDialogOptions options;
    options.canInputEmpty = false;
    options.initText = m_selectedItem.name;
    return DialogViewHelper::showCommonTextInputDialog(
        this,
        [self, sdId](const QString& name) {
            // Checked before the length, unlike in editNodeName(), because the message about a
            // long name is shown on the page.
            if (!self)
                return true;
            if (name.size() > kMaxNameLength) {
                ToastUtils::showSnackBar(self, tr("不能超过20个字"));
                return false;
            }
            self->renameSpace(sdId, name); // not awaited: the dialog closes while the list is stored
            return true;
        },
        tr("名称不能超过20个字"), options);
}

QCoro::Task<> MainMinePage::renameSpace(QString sdId, QString name)
{
    QPointer<MainMinePage> self(this);
    SaveDirMgr& mgr = m_context.saveDirMgr;
    std::function<QCoro::Task<>()> rename = [&mgr, sdId, name] { return renameIn(mgr, sdId, name); };
    co_await CommonViewHelper::asyncWrapWithLoadingEx(this, std::move(rename));
    if (!self)
        co_return;
    // Called directly, so the button gets the new name without depending on the manager's signal.
    // If that has arrived too, the second pass finds the same sdId and merely sets the same text
    // again.
    onSpacesChanged();
}

void MainMinePage::openSpaceFolder()
{
    m_context.launcher.openPath(m_selectedItem.path);
}

void MainMinePage::uploadFiles()
{
    // An empty list means nothing was chosen, and no upload is requested.
    const QStringList paths = FileSelector(m_context.fileDialogs).selectFile();
    if (!paths.isEmpty())
        Q_EMIT uploadRequested(paths);
}
