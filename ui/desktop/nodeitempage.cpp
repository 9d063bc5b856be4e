/*
 * Shows one peer's page: a toolbar whose drop-down names the storage space, with empty room below
 * it. A SendDirListWidget supplies the spaces. It is asked to refresh once after construction and
 * again at each press of the drop-down, and the menu is built from what it holds at that moment. A
 * choice goes through changeSD, which keeps m_shownSpace and the button's text in step.
 */
#include "ui/desktop/nodeitempage.h"

#include "core/errorreporter.h"
#include "ui/desktop/fileselector.h"
#include "ui/desktop/pagetoolbar.h"
#include "ui/desktop/senddirlistwidget.h"
#include "ui/desktop/toastutils.h"

#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

NodeItemPage::NodeItemPage(DesktopContext context, std::shared_ptr<TransferNodeWrap> peer, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_peer(std::move(peer))
    , m_shownSpace { QStringLiteral("sddefault"), tr("默认存储空间") }
{
    m_sendDirList = new SendDirListWidget(m_context.callContext, m_peer, this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_toolbar = new PageToolbar(this);
    m_spaceButton = m_toolbar->addDropDown("spaceDropDown");
    // The built-in default gives the button a name before any list has arrived.
    m_spaceButton->setText(m_shownSpace.name);
    // The list is asked for the moment the button goes down; the menu shows
    // what is known then, and the answer serves the next opening.
    connect(m_spaceButton, &QPushButton::pressed, this, [this] {
        startDetached(m_sendDirList->refreshListNoLoading()); // the menu does not wait
        openSpaceMenu();
    });
    m_toolbar->addStretch();
    m_toolbar->addIconButton(QStringLiteral("ic_new_folder"), tr("新建文件夹"), "newFolder");
    connect(m_toolbar->addIconButton(QStringLiteral("ic_upload"), tr("上传文件"), "upload"), &QToolButton::clicked, this,
            &NodeItemPage::onUpload);
    m_toolbar->addIconButton(QStringLiteral("ic_refresh"), tr("刷新"), "refresh");
    m_layout->addWidget(m_toolbar);
    m_layout->addStretch(1);

    // The zero timer starts the first refresh from the event loop, once the constructor is done;
    // with this as its context it is dropped if the page dies first.
    QTimer::singleShot(0, this, [this] {
        startDetached(m_sendDirList->refreshList(this)); // the explorer does not wait for the list
    });
}

NodeItemPage::~NodeItemPage() = default;

void NodeItemPage::openSpaceMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const SaveDirItemBean& space : m_sendDirList->spaces()) {
        // The space is captured by value, so an entry stays valid if the list changes while the
        // menu is open. Picking the space already shown, compared by sdId and not by name, does
        // nothing.
        menu->addAction(space.name, this, [this, space] {
            if (space.sdId != m_shownSpace.sdId)
                changeSD(space);
        });
    }
    PageToolbar::popUnder(m_spaceButton, menu);
    // The popup takes over the mouse while the button is still held, so the button may miss the
    // release and would stay drawn as pressed.
    m_spaceButton->setDown(false);
}

void NodeItemPage::changeSD(const SaveDirItemBean& space)
{
    m_shownSpace = space;
    m_spaceButton->setText(space.name);
}

void NodeItemPage::onUpload()
{
    if (!m_peer->transferNode->canRecv) {
        ToastUtils::showSnackBar(this, tr("此设备无法接收文件"));
        return;
    }
    const QStringList paths = FileSelector(m_context.fileDialogs).selectFile();
    if (paths.isEmpty())
        return;
}
