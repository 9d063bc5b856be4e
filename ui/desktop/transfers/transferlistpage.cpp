/*
 * A modal page that lists the transfers and runs commands on them. While it is shown, a timer
 * refreshes the model, and each refresh also picks the empty text or the list and shows or hides
 * the clear button. Icon clicks, the row menu, Enter and the Delete key all meet in one method
 * that acts on the chosen item. The page deletes itself on close, so work that finishes later must
 * check that it still exists.
 */
#include "ui/desktop/transfers/transferlistpage.h"

#include "core/errorreporter.h"
#include "core/logutils.h"
#include "files/foldertransferitem.h"
#include "files/nodequaymovermgr.h"
#include "files/nodequaymovermgrs.h"
#include "files/quaymoveritem.h"
#include "platform/systemclipboard.h"
#include "ui/desktop/kit/cardshadow.h"
#include "ui/desktop/kit/commonviewhelper.h"
#include "ui/desktop/kit/dialogviewhelper.h"
#include "ui/desktop/kit/dtcommonviewhelper.h"
#include "ui/desktop/kit/pagewidgets.h"
#include "ui/desktop/kit/roundcornercontainer.h"
#include "ui/desktop/kit/svgutils.h"
#include "ui/desktop/kit/theme.h"
#include "ui/desktop/kit/toastutils.h"
#include "ui/desktop/transfers/transferrowdelegate.h"
#include "ui/explorer/desktoputils.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

TransferListPage::TransferListPage(QWidget* context, DesktopContext desktop)
    : ModalLayer(context, Dialog)
    , m_desktop(desktop)
    , m_model(new TransferListModel(desktop.transferMgrs, desktop.transferMgrs.services().clock, this))
{
    // Anyone who keeps a pointer to the page needs a guarded one.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("transferListPage"));

    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    QHBoxLayout* header = PageWidgets::dialogHeader(tr("传输列表"), "transferListClose", this);
    header->setContentsMargins(20, 0, 8, 0);
    m_clearArrived = PageWidgets::textButton("transferListClearArrived", Theme::kThemeBlue, 13);
    m_clearArrived->setText(tr("清除已完成"));
    // Before the close icon, after the stretch.
    header->insertWidget(header->count() - 1, m_clearArrived);
    // The count has grown by one, so the same expression now points just past the new button. From
    // three items, the button goes in at 2 and the gap at 3, leaving the close icon last.
    header->insertSpacing(header->count() - 1, 8);
    connect(m_clearArrived, &QPushButton::clicked, this, [this] {
        m_desktop.transferMgrs.clearArrived();
        // Shows the result at once instead of at the next tick.
        refresh();
    });
    column->addLayout(header);

    m_stack = new QStackedWidget;
    m_empty = PageWidgets::label(tr("空空如也"), Theme::kTextSecondary, 14);
    m_empty->setObjectName(QStringLiteral("transferListEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_empty);

    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("transferList"));
    m_list->setAccessibleName(tr("传输列表"));
    m_list->setModel(m_model);
    m_delegate = new TransferRowDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view measures one row and assumes that height for the rest, so rows must stay equally
    // tall.
    m_list->setUniformItemSizes(true);
    // Without tracking, moves arrive only while a button is held, and the icons would not light up
    // on hover.
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    // Pointer moves are watched on the viewport, keys and menu requests on the list itself, so the
    // filter is needed on both.
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    m_list->setContextMenuPolicy(Qt::DefaultContextMenu);
    PageWidgets::useThinScrollBar(m_list);
    m_stack->addWidget(m_list);
    column->addWidget(m_stack, 1);
    connect(m_delegate, &TransferRowDelegate::actionTriggered, this, &TransferListPage::runAction);
    // Enter opens a finished file, as a double click would.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) {
        if (TransferListModel::actionsAt(index).contains(TransferListModel::Action::Open))
            runAction(index.row(), TransferListModel::Action::Open);
    });

    RoundCornerStyle style;
    style.borderRadius = Theme::kDialogRadius;
    style.padding = QMargins(0, 14, 0, 10);
    m_card = new RoundCornerContainer(inner, style, this);
    setContent(m_card);

    // Only the interval is set here; showing the page starts the timer and hiding it stops it.
    m_timer.setInterval(TransferListModel::kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &TransferListPage::refresh);
}

bool TransferListPage::showsEmpty() const
{
    return m_stack->currentWidget() == m_empty;
}

void TransferListPage::refresh()
{
    // Must come first: the row count and row kinds below are read from the model.
    m_model->refresh();
    m_stack->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget*>(m_empty) : m_list);
    bool anyArrived = false;
    // Stops at the first finished row, as one is enough to offer clearing.
    for (int row = 0; row < m_model->rowCount() && !anyArrived; ++row)
        anyArrived = TransferListModel::RowKind(m_model->index(row).data(TransferListModel::KindRole).toInt())
            == TransferListModel::RowKind::Finished;
    m_clearArrived->setVisible(anyArrived);
}

// Margins shrink with the layer to keep about 360 by 240 for the content, down to the dialog
// margin. In a layer 400 high, (400 - 240) / 2 allows 80 above and below, unless kTopMargin is
// smaller.
QRect TransferListPage::contentGeometry(QSize layerSize) const
{
    // A small window still shows a usable list rather than nothing.
    const int side = std::min(kSideMargin, std::max(Theme::kDialogMargin, (layerSize.width() - 360) / 2));
    const int top = std::min(kTopMargin, std::max(Theme::kDialogMargin, (layerSize.height() - 240) / 2));
    return QRect(QPoint(0, 0), layerSize).adjusted(side, top, -side, -top);
}

void TransferListPage::outsideClicked()
{
    close();
}

void TransferListPage::escapePressed()
{
    close();
}

void TransferListPage::paintEvent(QPaintEvent* event)
{
    ModalLayer::paintEvent(event);
    QPainter painter(this);
    // Child widgets are painted after their parent, so the shadow ends up beneath the card.
    paintCardShadow(painter, m_card->geometry(), Theme::kDialogRadius);
}

void TransferListPage::showEvent(QShowEvent* event)
{
    ModalLayer::showEvent(event);
    // Fills the list before the first paint, since the timer's first tick comes a full interval
    // later.
    refresh();
    m_timer.start();
    // Scripts that drive the window wait for this line.
    LogUtils::d(QStringLiteral("transfer list shown"));
}

void TransferListPage::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    ModalLayer::hideEvent(event);
}

// Handles hover, the row menu and the Delete key. Hover events are passed on after use; a menu
// request, or a Delete that ran a command, stops here.
bool TransferListPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport()
        && (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave)) {
        // The command icons light up under the pointer like buttons.
        QModelIndex index;
        // A Leave event keeps the invalid index and -1, which puts out the lit icon.
        int action = -1;
        if (event->type() == QEvent::MouseMove) {
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            index = m_list->indexAt(pos);
            action
                = index.isValid() ? TransferRowDelegate::actionAt(index, m_list->visualRect(index), pos) : -1;
        }
        // Moves within one icon change nothing and so cost no repaint.
        if (m_delegate->setHover(index, action)) {
            m_list->viewport()->setCursor(action >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
            m_list->viewport()->update();
        }
    }
    if (watched == m_list && event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        // A menu opened from the keyboard has no pointer position to go by, so it uses the current
        // row.
        const QModelIndex index = menuEvent->reason() == QContextMenuEvent::Mouse
            ? m_list->indexAt(m_list->viewport()->mapFromGlobal(menuEvent->globalPos()))
            : m_list->currentIndex();
        showMenu(index, menuEvent->globalPos());
        return true;
    }
    if (watched == m_list && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // The file where one arrived, else the row.
        const QModelIndex index = m_list->currentIndex();
        using Action = TransferListModel::Action;
        // Without a current row the list is empty and the key goes on to the base class.
        const auto actions = index.isValid() ? TransferListModel::menuActionsAt(index) : QList<Action>();
        if (actions.contains(Action::Delete) || actions.contains(Action::Remove)) {
            runAction(index.row(), actions.contains(Action::Delete) ? Action::Delete : Action::Remove);
            return true;
        }
    }
    return ModalLayer::eventFilter(watched, event);
}

void TransferListPage::showMenu(const QModelIndex& index, QPoint globalPos)
{
    if (!index.isValid())
        return;
    const auto actions = TransferListModel::menuActionsAt(index);
    if (actions.isEmpty())
        return;
    QMenu* menu = PageWidgets::menu(this, "transferRowMenu", QStringLiteral("padding: 6px 18px;"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu stays open while the timer keeps refreshing the model. A persistent index follows
    // its row when others are inserted or removed, where a plain number could come to mean another
    // file.
    const QPersistentModelIndex row(index);
    for (const auto action : actions) {
        QAction* entry
            = menu->addAction(SvgUtils::icon(TransferRowDelegate::actionIcon(action), Theme::kThemeBlue),
                TransferListModel::actionText(action));
        connect(entry, &QAction::triggered, this, [this, row, action] {
            // Turns invalid if the row was removed in the meantime, and the command is then
            // dropped.
            if (row.isValid())
                runAction(row.row(), action);
        });
    }
    // Returns at once, unlike exec(), so the commands run later from the connections above.
    menu->popup(globalPos);
}

void TransferListPage::runAction(int row, TransferListModel::Action action)
{
    // The shared pointer keeps the item alive through the command, even if a refresh drops its row
    // from the model.
    const std::shared_ptr<QuaymoverItem> item = m_model->itemAt(row);
    if (!item)
        return;
    const QString path = item->localPath();
    // The main window, not this page: a copy or a toast outlives the list.
    QWidget* window = parentWidget();
    DesktopUtils desktop(m_desktop.launcher);
    using Action = TransferListModel::Action;
    switch (action) {
    case Action::Open:
        desktop.openFile(path);
        break;
    case Action::SaveAs:
        // Reaches the helper only before its first wait.
        startDetached(DTCommonViewHelper(m_desktop.fileDialogs).saveFile(window, path));
        break;
    case Action::CopyToClipboard:
        m_desktop.clipboard.setFileUrls({ QUrl::fromLocalFile(path) });
        ToastUtils::showShortToast(window, tr("已复制"));
        break;
    case Action::OpenFolder:
        desktop.openAndSelectFile(path);
        break;
    case Action::Delete:
        // Deleting a file asks first; the other commands run straight away.
        confirmDelete(item);
        break;
    case Action::Cancel:
        item->cancel();
        refresh();
        break;
    // Both commands make the same call: the item's owner retries it.
    case Action::Retry:
    case Action::Resume:
        item->owner().retry(item);
        refresh();
        break;
    case Action::Remove:
        // Takes the item off through its owner without asking, unlike Delete, which goes through
        // deleteFileItem.
        item->owner().removeItem(item);
        refresh();
        break;
    }
}

void TransferListPage::confirmDelete(std::shared_ptr<QuaymoverItem> item)
{
    // The page may be closed while the question is open. The callback then finds a null pointer
    // and deletes nothing, while the captured item stays valid until the callback is released.
    QPointer<TransferListPage> self(this);
    DialogViewHelper::showCommonAlertDialog(this, tr("确定删除吗？"), [self, item] {
        if (!self)
            return;
        // Under the overlay, like every file operation; the list is read
        // again at once rather than at the next tick.
        std::function<QCoro::Task<>()> remove = [self, item]() -> QCoro::Task<> {
            item->owner().deleteFileItem(item);
            // Checked again because this runs as a separate task, and the page may have gone since
            // the answer.
            if (self)
                self->refresh();
            // Nothing is awaited here, so this statement is what makes the lambda a coroutine that
            // returns a task.
            co_return;
        };
        // A coroutine lambda's captures live in the function object, not in the coroutine's frame,
        // so that object has to last as long as the task; it is moved into the call rather than
        // left to this scope.
        startDetached(CommonViewHelper::asyncWrapWithLoadingEx(self, std::move(remove)));
    });
}
