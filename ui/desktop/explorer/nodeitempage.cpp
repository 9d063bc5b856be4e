/*
 * Builds a peer's page: a toolbar above an explorer that is replaced each time another storage
 * space is chosen. changeSD() is the one place that makes an explorer and wires its offline state
 * to the toolbar. The toolbar's handlers look up m_explorer when they run, so they act on the
 * current explorer after a switch. The list of spaces comes from SendDirListWidget and is fetched
 * separately, without holding up the explorer.
 */
#include "ui/desktop/explorer/nodeitempage.h"

#include "core/errorreporter.h"
#include "peers/transfernodemgr.h"
#include "ui/desktop/explorer/desktopexplorerview.h"
#include "ui/desktop/explorer/senddirlistwidget.h"
#include "ui/desktop/kit/fileselector.h"
#include "ui/desktop/kit/pagewidgets.h"
#include "ui/desktop/kit/spacename.h"
#include "ui/desktop/kit/toastutils.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

NodeItemPage::NodeItemPage(DesktopContext context, std::shared_ptr<TransferNodeWrap> peer, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_peer(std::move(peer))
    , m_shownSpace { QStringLiteral("sddefault"), QStringLiteral("默认存储空间") }
{
    m_sendDirList = new SendDirListWidget(m_context.callContext, m_peer, this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    QWidget* bar = PageWidgets::toolbar(this, "nodeToolbar");
    // static_cast checks nothing: this relies on PageWidgets::toolbar() giving the bar a
    // QHBoxLayout.
    auto* toolbar = static_cast<QHBoxLayout*>(bar->layout());
    m_spaceButton = PageWidgets::dropDownButton("spaceDropDownButton", tr("存储空间"));
    PageWidgets::setDropDownText(m_spaceButton, SpaceName::shown(m_shownSpace.sdId, m_shownSpace.name));
    m_spaceMenu = PageWidgets::dropDownMenu(this, "spaceDropDown");
    // The list is asked for the moment the button goes down; the menu shows
    // what is known then, and the answer serves the next opening.
    connect(m_spaceButton, &QToolButton::pressed, this, [this] {
        startDetached(m_sendDirList->refreshListNoLoading()); // the menu does not wait
        openSpaceMenu();
    });
    toolbar->addWidget(m_spaceButton);
    toolbar->addStretch(1);
    QToolButton* newFolder
        = PageWidgets::iconButton(QStringLiteral("ic_new_folder"), tr("新建文件夹"), "newFolder");
    connect(newFolder, &QToolButton::clicked, this, [this] { m_explorer->controller().onNewFolder(); });
    toolbar->addWidget(newFolder);
    QToolButton* upload = PageWidgets::iconButton(QStringLiteral("ic_upload"), tr("上传文件"), "upload");
    connect(upload, &QToolButton::clicked, this, &NodeItemPage::onUpload);
    toolbar->addWidget(upload);
    QToolButton* refresh = PageWidgets::iconButton(QStringLiteral("ic_refresh"), tr("刷新"), "refresh");
    connect(refresh, &QToolButton::clicked, this,
        [this] { startDetached(m_explorer->controller().refreshList()); }); // under the loading overlay
    toolbar->addWidget(refresh);
    m_layout->addWidget(bar);
    // Filled before changeSD(), which ends in showOffline(): with an empty list, a peer that
    // starts offline would leave the buttons enabled.
    m_actions = { m_spaceButton, newFolder, upload, refresh };
    // The peer's default space, whatever its list will hold.
    changeSD(m_shownSpace);
    connect(&m_context.nodeMgr, &TransferNodeMgr::nodeListChanged, this,
        [this] { m_explorer->controller().onDeviceListedOnline(!m_peer->isOffline()); });

    // Runs from the event loop, after the constructor has returned and the caller could place the
    // page in a window for the overlay. With this as context, it is dropped if the page goes
    // first.
    QTimer::singleShot(0, this, [this] {
        startDetached(m_sendDirList->refreshList(this)); // the explorer does not wait for the list
    });
}

NodeItemPage::~NodeItemPage() = default;

void NodeItemPage::openSpaceMenu()
{
    m_spaceMenu->clear();
    for (const SaveDirItemBean& space : m_sendDirList->spaces()) {
        // The space is captured by value, because an answer arriving while the menu is open
        // replaces the list it came from. Picking the space already shown keeps its explorer and
        // the folder open in it.
        m_spaceMenu->addAction(SpaceName::shown(space.sdId, space.name), this, [this, space] {
            if (space.sdId != m_shownSpace.sdId)
                changeSD(space);
        });
    }
    PageWidgets::popUnder(m_spaceButton, m_spaceMenu);
}

void NodeItemPage::changeSD(const SaveDirItemBean& space)
{
    m_shownSpace = space;
    PageWidgets::setDropDownText(m_spaceButton, SpaceName::shown(space.sdId, space.name));
    // A new explorer for the new space: the old one and its thumbnails go.
    delete m_explorer;
    // The node is passed by value, so the explorer works on a copy taken now. The start folder is
    // the space's root, for example "sddefault:".
    m_explorer = DesktopExplorerView::remote(
        m_context, *m_peer->transferNode, FileUri(space.sdId + QLatin1Char(':')), this);
    m_layout->addWidget(m_explorer, 1);
    DPFileExploreController& controller = m_explorer->controller();
    connect(&controller, &FileExploreController::offlineChanged, this, &NodeItemPage::showOffline);
    controller.onDeviceListedOnline(!m_peer->isOffline());
    // Called directly as well, since the toolbar must match the new controller even if its state
    // did not change and no signal came.
    showOffline(controller.isOffline());
}

void NodeItemPage::showOffline(bool offline)
{
    for (QWidget* action : std::as_const(m_actions))
        action->setEnabled(!offline);
}

bool NodeItemPage::canReceive()
{
    if (m_peer->transferNode->canRecv)
        return true;
    ToastUtils::showSnackBar(this, tr("此设备无法接收文件"));
    return false;
}

void NodeItemPage::onUpload()
{
    // Asked before the file dialog opens, so that nobody picks files for a peer that takes none.
    if (!canReceive())
        return;
    const QStringList paths = FileSelector(m_context.fileDialogs).selectFile();
    if (!paths.isEmpty())
        startDetached(m_explorer->controller().addFilesToCur(paths)); // shows its own progress
}

void NodeItemPage::uploadFiles(const QStringList& paths)
{
    // The empty list is ruled out first, so it brings up no message about the peer.
    if (!paths.isEmpty() && canReceive())
        startDetached(m_explorer->controller().onDropFiles(paths)); // folders refused, progress shown
}
