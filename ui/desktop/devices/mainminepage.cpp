/*
 * Shows this device's name, address and storage spaces, with the selected space's files in an
 * explorer view below. m_spaceItems is a copy of the manager's list and m_selectedItem the space
 * shown; changeSD() is where the explorer is swapped, and onSpacesChanged() decides whether a swap
 * is needed. Adding, deleting and renaming run as coroutines under the loading overlay and re-read
 * the list afterwards, whether or not the manager's signal came first. The explorer is made by a
 * factory set after construction; until then its slot is empty.
 */
#include "ui/desktop/devices/mainminepage.h"

#include "core/errorreporter.h"
#include "files/savedirmgr.h"
#include "platform/desktoplauncher.h"
#include "server/selftransfernode.h"
#include "ui/desktop/devices/addsavedirdialog.h"
#include "ui/desktop/devices/mineaddressarea.h"
#include "ui/desktop/kit/commonviewhelper.h"
#include "ui/desktop/kit/dialogviewhelper.h"
#include "ui/desktop/kit/fileselector.h"
#include "ui/desktop/kit/pagewidgets.h"
#include "ui/desktop/kit/sidewaysscrollarea.h"
#include "ui/desktop/kit/spacename.h"
#include "ui/desktop/kit/svgutils.h"
#include "ui/desktop/kit/theme.h"
#include "ui/desktop/kit/toastutils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kPadding = 16;
// A plain function, not a coroutine lambda: its by-value parameters live in the coroutine frame,
// whereas a lambda's captures would go with the closure. The result goes through a pointer because
// the overlay takes a task without one; an optional left empty means nothing was added.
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
    m_spaceItems = m_context.saveDirMgr.getItems();
    // With an empty list the selection stays a default-constructed item.
    if (!m_spaceItems.isEmpty())
        m_selectedItem = m_spaceItems.first();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* info = new QWidget(this);
    info->setObjectName(QStringLiteral("mineInfo"));
    PageWidgets::setBackground(info, Qt::white);
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(kPadding, 12, kPadding, 10);
    infoLayout->setSpacing(6);
    infoLayout->addWidget(buildNameRow());
    m_addressArea = new MineAddressArea(m_context, info);
    infoLayout->addWidget(m_addressArea);
    layout->addWidget(info);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    PageWidgets::setBackground(divider, Theme::kDivider);
    layout->addWidget(divider);
    layout->addWidget(buildToolbar());

    m_explorerSlot = new QWidget(this);
    m_explorerSlot->setObjectName(QStringLiteral("explorerSlot"));
    PageWidgets::setBackground(m_explorerSlot, Theme::kBackgroundGrey);
    m_explorerLayout = new QVBoxLayout(m_explorerSlot);
    m_explorerLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the slot the height that the name area and the toolbar leave over.
    layout->addWidget(m_explorerSlot, 1);

    connect(&m_context.saveDirMgr, &SaveDirMgr::itemsChanged, this, &MainMinePage::onSpacesChanged);
    // Must come last: it fills the name label, the address area and the space button, which the
    // builders above create.
    refresh();
}

MainMinePage::~MainMinePage() = default;

QWidget* MainMinePage::buildNameRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(PageWidgets::label(tr("设备名:    "), Theme::kTextPrimary, 14));
    m_name = PageWidgets::label(QString(), Theme::kTextPrimary, 14);
    m_name->setObjectName(QStringLiteral("deviceName"));
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_name);
    auto* edit = PageWidgets::iconButton(QStringLiteral("ic_edit"), tr("修改设备名"), "editDeviceName", 16);
    connect(edit, &QToolButton::clicked, this, &MainMinePage::editNodeName);
    layout->addWidget(edit);
    layout->addStretch(1);
    // The scroll area lets a long name be reached sideways. Its height is fitted again in
    // refresh(), after the text is set.
    m_nameScroll = new SidewaysScrollArea(row, this);
    return m_nameScroll;
}

QWidget* MainMinePage::buildToolbar()
{
    QWidget* bar = PageWidgets::toolbar(this, "mineToolbar");
    // Relies on PageWidgets::toolbar() giving the bar a QHBoxLayout; another layout type there
    // would break this unchecked cast.
    auto* layout = static_cast<QHBoxLayout*>(bar->layout());
    QLabel* caption = PageWidgets::label(tr("当前存储空间:"), Theme::kTextSecondary, 12);
    layout->addWidget(caption);
    // The drop-down's accessible name says the same where it goes.
    PageWidgets::hideWhenNarrow(bar, caption);

    m_spaceButton = PageWidgets::dropDownButton("spaceDropDownButton", tr("当前存储空间:"));
    connect(m_spaceButton, &QToolButton::clicked, this, &MainMinePage::showSpaceDropDown);
    layout->addWidget(m_spaceButton);

    // Created once and kept; showSpaceDropDown() clears and refills it on each opening, whereas
    // the space menu's entries below are fixed.
    m_spaceDropDown = PageWidgets::dropDownMenu(this, "spaceDropDown");

    auto* folder = PageWidgets::iconButton(
        QStringLiteral("ic_reveal"), tr("打开存储空间对应的文件夹"), "openSpaceFolder");
    connect(folder, &QToolButton::clicked, this, &MainMinePage::openSpaceFolder);
    layout->addWidget(folder);

    // Shown on every system, not only on Windows: without this menu, users
    // elsewhere would have no way to add, delete or rename a storage space.
    auto* more = PageWidgets::iconButton(QStringLiteral("ic_more_vert"), tr("存储空间"), "spaceMenuButton");
    connect(more, &QToolButton::clicked, this, &MainMinePage::showSpaceMenu);
    layout->addWidget(more);
    m_spaceMenu = PageWidgets::menu(this, "spaceMenu", QStringLiteral("padding: 8px 20px; font-size: 13px;"));
    connect(m_spaceMenu->addAction(tr("添加存储空间")), &QAction::triggered, this, &MainMinePage::onAddDir);
    connect(m_spaceMenu->addAction(tr("删除当前存储空间")), &QAction::triggered, this, [this] {
        startDetached(deleteCurrentSpace()); // the page guards itself across the wait
    });
    connect(
        m_spaceMenu->addAction(tr("修改名称")), &QAction::triggered, this, &MainMinePage::renameCurrentSpace);

    layout->addStretch(1);
    auto* newFolder = PageWidgets::iconButton(QStringLiteral("ic_new_folder"), tr("新建文件夹"), "newFolder");
    // Signal to signal: the page knows nothing of the explorer's contents and leaves the work to
    // whoever listens. The refresh button does the same.
    connect(newFolder, &QToolButton::clicked, this, &MainMinePage::newFolderRequested);
    layout->addWidget(newFolder);
    auto* upload = PageWidgets::iconButton(QStringLiteral("ic_upload"), tr("添加文件"), "uploadFiles");
    connect(upload, &QToolButton::clicked, this, &MainMinePage::uploadFiles);
    layout->addWidget(upload);
    auto* reload = PageWidgets::iconButton(QStringLiteral("ic_refresh"), tr("刷新"), "refreshList");
    connect(reload, &QToolButton::clicked, this, &MainMinePage::refreshRequested);
    layout->addWidget(reload);
    return bar;
}

void MainMinePage::setExplorerFactory(ExplorerFactory factory)
{
    m_explorerFactory = std::move(factory);
    // Runs the whole change for the space already selected, so the explorer appears at once.
    // spaceChanged is emitted too, although the space is the same.
    changeSD(m_selectedItem);
}

void MainMinePage::changeSD(const SaveDirItem& space)
{
    // The argument may be m_selectedItem itself, as in setExplorerFactory(); the assignment then
    // changes nothing.
    m_selectedItem = space;
    if (m_explorerView) {
        m_explorerLayout->removeWidget(m_explorerView);
        // Deletion waits for the event loop, so a handler of the old view that is still running
        // can finish. The view leaves the layout first and does not share the slot with its
        // successor.
        m_explorerView->deleteLater();
        m_explorerView = nullptr;
    }
    if (m_explorerFactory) {
        m_explorerView = m_explorerFactory(space, m_explorerSlot);
        // A factory may return null; the slot then stays empty and the next change has no view to
        // remove.
        if (m_explorerView)
            m_explorerLayout->addWidget(m_explorerView);
    }
    // Emitted once the selection and the new view are in place, so listeners find both up to date.
    Q_EMIT spaceChanged(space);
    refresh();
}

// Redraws the texts alone and leaves the explorer untouched, so calling it does not disturb the
// file list.
void MainMinePage::refresh()
{
    const auto self = m_context.selfNode.getSelfNode();
    m_name->setText(self->nodeName.isEmpty() ? tr("未设置") : self->nodeName);
    m_nameScroll->fitHeight();
    m_addressArea->refresh();
    refreshSpaceButton();
}

void MainMinePage::refreshSpaceButton()
{
    PageWidgets::setDropDownText(m_spaceButton, SpaceName::shown(m_selectedItem.sdId, m_selectedItem.name));
}

// Brings the page in line with the manager's list, matching by sdId. With A, B and C listed and B
// shown, renaming B only changes the label, while deleting B moves the page to A. If the list
// comes back empty, the selection and the explorer stay as they are.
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
    m_spaceDropDown->clear();
    for (const SaveDirItem& item : std::as_const(m_spaceItems)) {
        QAction* action = m_spaceDropDown->addAction(SpaceName::shown(item.sdId, item.name));
        action->setCheckable(true);
        action->setChecked(item.sdId == m_selectedItem.sdId);
        // Each entry holds its own copy of the item, because m_spaceItems may be replaced while
        // the menu is open.
        connect(action, &QAction::triggered, this, [this, item] {
            // Choosing the space already shown does nothing, so its explorer is not rebuilt.
            if (item.sdId != m_selectedItem.sdId)
                changeSD(item);
        });
    }
    PageWidgets::popUnder(m_spaceButton, m_spaceDropDown);
}

void MainMinePage::showSpaceMenu()
{
    // Found by the object name given in buildToolbar(); the two strings must stay the same. The
    // menu opens at the button's lower left corner.
    auto* button = findChild<QToolButton*>(QStringLiteral("spaceMenuButton"));
    m_spaceMenu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

TextInputDialog* MainMinePage::editNodeName()
{
    QPointer<MainMinePage> self(this);
    TextInputDialogOptions options;
    options.canInputEmpty = false;
    options.initText = m_context.selfNode.getSelfNode()->nodeName;
    return DialogViewHelper::showCommonTextInputDialog(
        this,
        [self](const QString& name) {
            // Too long: the dialog simply stays, as the hint already says why.
            if (name.size() > kMaxNameLength)
                return false;
            if (!self)
                return true;
            // Only a true return refreshes the page and announces the new name; the dialog closes
            // in both cases.
            if (self->m_context.selfNode.setNodeName(name)) {
                self->refresh();
                Q_EMIT self->nodeNameChanged();
            }
            return true;
        },
        tr("最长不超过20个字"), options);
}

AddSaveDirDialog* MainMinePage::onAddDir()
{
    auto* dialog = new AddSaveDirDialog(this, m_context.fileDialogs);
    // The page is the context object, so the connection ends with it and no space is added for a
    // page that is gone.
    connect(dialog, &AddSaveDirDialog::confirmed, this, [this](const QString& path, const QString& alias) {
        startDetached(addSpace(path, alias)); // the page guards itself across the wait
    });
    dialog->open();
    return dialog;
}

QCoro::Task<> MainMinePage::addSpace(QString path, QString alias)
{
    // The pointer and the manager reference are taken before the wait, since afterwards the page
    // may be destroyed and its members out of reach. The manager outlives the page.
    QPointer<MainMinePage> self(this);
    SaveDirMgr& mgr = m_context.saveDirMgr;
    std::optional<SaveDirItem> added;
    std::function<QCoro::Task<>()> add
        = [&mgr, &added, path, alias] { return addTo(mgr, path, alias, &added); };
    co_await CommonViewHelper::asyncWrapWithLoadingEx(this, std::move(add));
    // Checked before any member is touched. An empty result leaves the current space showing.
    if (!self || !added)
        co_return;
    // The list is read again before the switch, so the drop-down holds the new space even if
    // itemsChanged has not arrived.
    m_spaceItems = mgr.getItems();
    changeSD(*added);
}

QCoro::Task<> MainMinePage::deleteCurrentSpace()
{
    // The default space is refused before the overlay opens and the manager is asked.
    if (m_selectedItem.isDefault) {
        ToastUtils::showSnackBar(this, tr("默认目录不能删除"));
        co_return;
    }
    QPointer<MainMinePage> self(this);
    SaveDirMgr& mgr = m_context.saveDirMgr;
    // A copy, because m_selectedItem can change during the wait, for instance through
    // onSpacesChanged().
    const SaveDirItem doomed = m_selectedItem;
    std::function<QCoro::Task<>()> remove = [&mgr, doomed] { return deleteFrom(mgr, doomed); };
    co_await CommonViewHelper::asyncWrapWithLoadingEx(this, std::move(remove));
    if (!self)
        co_return;
    // Say A, B and C are listed and B is deleted. If the signal already moved the page to A, the
    // ids match and the explorer is not built a second time; otherwise the switch to A happens
    // here.
    m_spaceItems = mgr.getItems();
    // The manager's signal may have moved the page on already.
    if (!m_spaceItems.isEmpty() && m_selectedItem.sdId != m_spaceItems.first().sdId)
        changeSD(m_spaceItems.first());
}

// Returns null when the default space is selected, as no dialog is opened then; callers must allow
// for that.
TextInputDialog* MainMinePage::renameCurrentSpace()
{
    if (m_selectedItem.isDefault) {
        ToastUtils::showSnackBar(this, tr("此为默认目录"));
        return nullptr;
    }
    QPointer<MainMinePage> self(this);
    // Fixed when the dialog opens, so the new name goes to this space even if another is selected
    // before it is confirmed.
    const QString sdId = m_selectedItem.sdId;
    TextInputDialogOptions options;
    options.canInputEmpty = false;
    options.initText = m_selectedItem.name;
    return DialogViewHelper::showCommonTextInputDialog(
        this,
        [self, sdId](const QString& name) {
            // Asked before the length check, whose snack bar needs the page. With the page gone
            // the dialog just closes.
            if (!self)
                return true;
            if (name.size() > kMaxNameLength) {
                ToastUtils::showSnackBar(self, tr("不能超过20个字"));
                return false;
            }
            startDetached(self->renameSpace(sdId, name)); // the dialog closes while the list is stored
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
    // Called directly so that the new name shows without relying on the signal. If the signal came
    // first, this only reads the list and sets the label again.
    onSpacesChanged();
}

void MainMinePage::openSpaceFolder()
{
    m_context.launcher.openPath(m_selectedItem.path);
}

void MainMinePage::uploadFiles()
{
    // An empty selection emits nothing, so listeners of uploadRequested get at least one path.
    const QStringList paths = FileSelector(m_context.fileDialogs).selectFile();
    if (!paths.isEmpty())
        Q_EMIT uploadRequested(paths);
}
