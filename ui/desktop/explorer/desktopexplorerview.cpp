/*
 * Shows a folder as a grid of tiles and turns mouse, keyboard and drop input into calls on a file
 * controller. The controller holds the state and emits updated(); DesktopExplorerView::redraw()
 * then chooses between grid, empty hint and offline page. ExplorerGridView computes which rows are
 * on screen and reports them to the model, which matters for thumbnails, so whatever moves or
 * resizes tiles must end in reportVisibleRows(). Grid, model and delegate work on the controller
 * held by the view, which fixes the order of destruction. The first listing starts when the view
 * is first shown.
 */
#include "ui/desktop/explorer/desktopexplorerview.h"

#include "core/errorreporter.h"
#include "ui/desktop/explorer/desktopexplorerhost.h"
#include "ui/desktop/explorer/explorerpathbar.h"
#include "ui/desktop/explorer/filetiledelegate.h"
#include "ui/desktop/kit/desktopcontext.h"
#include "ui/desktop/kit/dialogbutton.h"
#include "ui/desktop/kit/pagewidgets.h"
#include "ui/desktop/kit/svgutils.h"
#include "ui/desktop/kit/theme.h"
#include "ui/explorer/desktopfileexplorecontroller.h"
#include "ui/explorer/desktoplocalfileexplorecontroller.h"
#include "ui/explorer/fileitemlistmodel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRubberBand>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {
constexpr qreal kTileRatio = 0.8;
constexpr int kHoverBorder = 2;
constexpr int kOfflineIconSize = 48;
}

ExplorerGridView::ExplorerGridView(DPFileExploreController& controller, FileItemListModel& model,
    FileTileDelegate& delegate, QWidget* parent)
    : QListView(parent)
    , m_controller(controller)
    , m_model(model)
    , m_delegate(delegate)
{
    // A wrapping list with uniform cells lays out and scrolls 100,000 tiles
    // as cheaply as ten: positions are computed, not stored per tile.
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PageWidgets::useThinScrollBar(this);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    setModel(&model);
    setItemDelegate(&delegate);
    setAccessibleName(tr("文件列表"));
    // A reset changes the row count without any scroll or resize, so the old range would no longer
    // be right.
    connect(&model, &QAbstractItemModel::modelReset, this, &ExplorerGridView::reportVisibleRows);
    connect(&controller, &DPFileExploreController::columnCountChanged, this, &ExplorerGridView::relayoutGrid);
}

// Derives the cell size from the controller's column count and the widest room the viewport can
// have, then reports the visible rows.
void ExplorerGridView::relayoutGrid()
{
    // At least one column, since the width is divided by it below.
    const int columns = std::max(1, m_controller.columnCount());
    // The cells always leave the room QListView keeps for a scroll bar that
    // may appear, so a folder that grows past one screen keeps its columns;
    // and QListView wraps a row whose last cell reaches its last pixel.
    int reserved = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, this))
        reserved += 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // With 800 pixels of room, 17 reserved and 5 columns: (800 - 17 - 1) / 5 = 156 wide, and 152 /
    // 0.8 + 4 = 194 high. The floor of 40 can make fewer columns fit than the controller asked
    // for, which is why the row arithmetic below counts columns from the viewport width instead.
    const int cellWidth = std::max(40,
        (maximumViewportSize().width() - std::max(reserved, PageWidgets::kThinScrollBarWidth) - 1) / columns);
    const int cellHeight = int((cellWidth - 4) / kTileRatio) + 4;
    // A new grid size makes the list lay itself out again, so an unchanged one is not set. The
    // range is reported in both cases, because a change in height alone also shows or hides rows.
    if (gridSize() != QSize(cellWidth, cellHeight))
        setGridSize(QSize(cellWidth, cellHeight));
    reportVisibleRows();
}

std::pair<int, int> ExplorerGridView::visibleRows() const
{
    const QSize cell = gridSize();
    const int count = m_model.rowCount();
    if (count == 0 || cell.isEmpty())
        return { -1, -1 };
    const int columns = std::max(1, viewport()->width() / cell.width());
    const int top = verticalOffset();
    const int firstLine = top / cell.height();
    const int lastLine = (top + viewport()->height()) / cell.height();
    return { std::min(count - 1, firstLine * columns), std::min(count - 1, (lastLine + 1) * columns - 1) };
}

QList<int> ExplorerGridView::rowsTouching(const QRect& area) const
{
    QList<int> rows;
    const QSize cell = gridSize();
    const int count = m_model.rowCount();
    if (count == 0 || cell.isEmpty() || area.isEmpty())
        return rows;
    // Uniform cells: only the lines and columns the area crosses are looked
    // at, however many tiles the folder holds.
    const int columns = std::max(1, viewport()->width() / cell.width());
    const int top = verticalOffset();
    // A band dragged above the first line gives a negative position; clamping keeps the line
    // number from going below zero.
    const int firstLine = std::max(0, area.top() + top) / cell.height();
    const int lastLine = std::max(0, area.bottom() + top) / cell.height();
    const int firstColumn = std::max(0, area.left()) / cell.width();
    // Without the upper limit, a band reaching into the strip right of the last column would count
    // on into the first tiles of the next line. A band lying wholly in that strip gets a first
    // column beyond the last and so no rows.
    const int lastColumn = std::min(columns - 1, std::max(0, area.right()) / cell.width());
    for (int line = firstLine; line <= lastLine; ++line) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const int row = line * columns + column;
            // The last line may be partly filled, and a tile's own rectangle need not fill its
            // cell, so candidates are checked one by one.
            if (row < count && visualRect(m_model.index(row)).intersects(area))
                rows.append(row);
        }
    }
    return rows;
}

void ExplorerGridView::reportVisibleRows()
{
    const auto [first, last] = visibleRows();
    m_model.setVisibleRange(first, last);
}

void ExplorerGridView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    reportVisibleRows();
}

void ExplorerGridView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    relayoutGrid();
}

void ExplorerGridView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    // The controller's keyboard handler sees the button first; one it takes is neither a tap nor
    // the start of a band.
    if (m_controller.keyboard().onMouseButton(event->button()))
        return;
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // Brought up to date before the tap is reported: a modifier pressed or released while another
    // window had the focus sent no key event here.
    m_controller.keyboard().syncModifiers(event->modifiers());
    if (event->button() == Qt::LeftButton) {
        if (!index.isValid()) {
            m_controller.onBandStart();
            // Stored with the content offset added and read back with the current offset
            // subtracted, so the corner stays with the tiles if the view scrolls during the drag.
            m_bandOrigin = at + contentOffset();
        } else if (!m_delegate.downloadButtonRect(visualRect(index), index).contains(at)) {
            m_controller.onFileItemTapDown(index.row());
        }
    }
    QListView::mousePressEvent(event);
}

void ExplorerGridView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bandOrigin && event->buttons().testFlag(Qt::LeftButton)) {
        // normalized() swaps the corners when the drag goes up or left; otherwise the area would
        // have a negative size and touch no rows.
        const QRect area = QRect(*m_bandOrigin - contentOffset(), event->position().toPoint()).normalized();
        if (!m_band)
            m_band = new QRubberBand(QRubberBand::Rectangle, viewport());
        m_band->setGeometry(area);
        m_band->show();
        m_controller.onBandRows(rowsTouching(area));
    }
    QListView::mouseMoveEvent(event);
}

void ExplorerGridView::mouseReleaseEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) {
        m_bandOrigin.reset();
        // Hidden and kept for the next drag. The rows last passed to onBandRows() stand; the
        // release itself reports none.
        if (m_band)
            m_band->hide();
    }
    QListView::mouseReleaseEvent(event);
}

void ExplorerGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()
        && !m_delegate.downloadButtonRect(visualRect(index), index).contains(event->position().toPoint()))
        m_controller.onFileItemDoubleTap(index.row());
}

void ExplorerGridView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) {
        m_controller.showContextMenu(event->globalPos());
        return;
    }
    // The entries stay in this local list while exec() runs its own event loop, so a listing that
    // changes meanwhile does not alter the open menu.
    const QList<ExplorerMenuEntry> entries = m_controller.tileMenu(index.row());
    if (entries.isEmpty())
        return;
    QMenu menu(this);
    for (const ExplorerMenuEntry& entry : entries)
        menu.addAction(entry.text, entry.action);
    menu.exec(event->globalPos());
}

void ExplorerGridView::keyPressEvent(QKeyEvent* event)
{
    // The explorer's keys are its own: the list would copy a name on
    // Ctrl+C, start editing on F2, select on Ctrl+A.
    if (m_controller.keyboard().onKey(*event)) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ExplorerGridView::keyReleaseEvent(QKeyEvent* event)
{
    // The result is not used: the controller has to see releases to follow held keys, and the list
    // gets them as well.
    m_controller.keyboard().onKey(*event);
    QListView::keyReleaseEvent(event);
}

DesktopExplorerView::DesktopExplorerView(
    const DesktopContext& context, std::unique_ptr<DPFileExploreController> controller, QWidget* parent)
    : QWidget(parent)
    , m_host(std::make_unique<DesktopExplorerHost>(this, context.fileDialogs))
    , m_controller(std::move(controller))
    , m_model(new FileItemListModel(*m_controller, this))
    , m_delegate(new FileTileDelegate(m_controller->hasDownloadButton(), this))
    , m_pathBar(new ExplorerPathBar)
    , m_grid(new ExplorerGridView(*m_controller, *m_model, *m_delegate))
    , m_empty(new QLabel(tr("点击右上角添加文件 也可以用拖拽粘贴的方式来添加文件")))
    , m_offline(new QWidget)
    , m_retry(new DialogButton(tr("重试"), DialogButton::Primary))
{
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    // The margin keeps the children off the outer 2 pixels, where paintEvent() draws the drop
    // border; they would cover it otherwise.
    column->setContentsMargins(kHoverBorder, kHoverBorder, kHoverBorder, kHoverBorder);
    column->setSpacing(0);
    column->addWidget(m_pathBar);
    column->addWidget(m_grid, 1);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::kTextSecondary.name()));
    column->addWidget(m_empty, 1);
    m_empty->hide();

    auto* offline = new QVBoxLayout(m_offline);
    offline->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(SvgUtils::icon(QStringLiteral("ic_offline"), Theme::kTextSecondary)
                        .pixmap(kOfflineIconSize, kOfflineIconSize));
    offline->addStretch(1);
    offline->addWidget(icon, 0, Qt::AlignHCenter);
    offline->addWidget(PageWidgets::label(tr("设备已离线"), Theme::kTextSecondary, 14), 0, Qt::AlignHCenter);
    offline->addWidget(m_retry, 0, Qt::AlignHCenter);
    offline->addStretch(1);
    column->addWidget(m_offline, 1);
    m_offline->hide();
    // Keys still go up a folder or paste where no grid shows.
    setFocusPolicy(Qt::StrongFocus);
    connect(m_retry, &QPushButton::clicked, this,
        [this] { startDetached(m_controller->refreshList()); }); // under the loading overlay

    connect(m_pathBar, &ExplorerPathBar::entryTapped, this,
        [this](const DirItem& entry) { m_controller->onDirItemTap(entry); });
    connect(m_delegate, &FileTileDelegate::downloadClicked, this,
        [this](int row) { m_controller->onDownloadTap(row); });
    connect(m_controller.get(), &FileExploreController::updated, this, &DesktopExplorerView::redraw);
    connect(m_controller.get(), &DPFileExploreController::dragHoverChanged, this, [this] { update(); });

    // The host is set before anything can ask for a dialog. The redraw that follows picks the page
    // for the state before the first listing, which showEvent() starts.
    m_controller->setViewHost(m_host.get());
    redraw();
}

DesktopExplorerView* DesktopExplorerView::local(
    const DesktopContext& context, FileUri rootUri, QWidget* parent)
{
    return new DesktopExplorerView(context,
        std::make_unique<DesktopLocalFileExploreController>(services(context), std::move(rootUri)), parent);
}

DesktopExplorerView* DesktopExplorerView::remote(
    const DesktopContext& context, TransferNode node, FileUri startUri, QWidget* parent)
{
    return new DesktopExplorerView(context,
        std::make_unique<DesktopFileExploreController>(
            services(context), std::move(node), std::move(startUri)),
        parent);
}

ExplorerServices DesktopExplorerView::services(const DesktopContext& context)
{
    // Values are matched by position, so a service added to ExplorerServices needs its value at
    // the same place here.
    return ExplorerServices { context.fileMgr, context.saveDirMgr, context.localFileThumbMgr,
        context.fileNamedMgr, context.transferMgrs, context.paths, context.callContext, context.clipboard,
        context.launcher };
}

DesktopExplorerView::~DesktopExplorerView()
{
    // The grid and the model refer to the controller: they go first.
    delete m_grid;
    delete m_model;
    // The controller holds the host as a raw pointer; clearing it means the order in which the two
    // members are destroyed does not matter.
    m_controller->setViewHost(nullptr);
}

// Exactly one of grid, empty hint and offline page is shown; offline wins over empty.
void DesktopExplorerView::redraw()
{
    const bool offline = m_controller->isOffline();
    const bool empty = m_model->rowCount() == 0;
    // Decided before the grid hides: hiding moves the focus elsewhere.
    const bool focused = hasFocus() || isAncestorOf(QApplication::focusWidget());
    m_pathBar->setEntries(offline ? QList<DirItem>() : m_controller->explorer().getDirItemList());
    m_grid->setVisible(!offline && !empty);
    m_empty->setVisible(!offline && empty);
    m_offline->setVisible(offline);
    // Tiles not shown want no thumbnails: an offline peer is not asked for
    // them again and again. The next listing shows the grid and says again
    // which rows are on screen.
    if (!m_grid->isVisibleTo(this))
        m_model->setVisibleRange(-1, -1);
    // Focus given to the view lands on the grid when there is one. Without a grid the view keeps
    // it and handles the keys itself.
    setFocusProxy(m_grid->isVisibleTo(this) ? m_grid : nullptr);
    if (focused)
        setFocus(Qt::OtherFocusReason);
}

void DesktopExplorerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A view can be shown many times, for example after its page was hidden; only the first time
    // starts the listing. Focus and window size are renewed at each show.
    if (!m_listed) {
        // Now the loading overlay covers the window the view is in.
        m_listed = true;
        m_controller->init();
    }
    setFocus(Qt::OtherFocusReason);
    m_controller->onWinSizeChange(window()->size());
}

void DesktopExplorerView::keyPressEvent(QKeyEvent* event)
{
    if (!m_controller->keyboard().onKey(*event))
        QWidget::keyPressEvent(event);
}

void DesktopExplorerView::keyReleaseEvent(QKeyEvent* event)
{
    m_controller->keyboard().onKey(*event);
    QWidget::keyReleaseEvent(event);
}

void DesktopExplorerView::mousePressEvent(QMouseEvent* event)
{
    if (!m_controller->keyboard().onMouseButton(event->button()))
        QWidget::mousePressEvent(event);
}

void DesktopExplorerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The controller is told the size of the whole window, not of this view.
    m_controller->onWinSizeChange(window()->size());
}

namespace {
// Paths of the dragged local files, in their order. Other URLs are left out: two files and a web
// link give two paths. An empty result means there is nothing to drop.
QStringList localPaths(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}
}

void DesktopExplorerView::dragEnterEvent(QDragEnterEvent* event)
{
    // Leaving the event unaccepted makes this view no drop target, so the hover border is not
    // switched on either.
    if (m_controller->isOffline() || localPaths(event->mimeData()).isEmpty())
        return;
    event->acceptProposedAction();
    m_controller->setDragHover(true);
}

void DesktopExplorerView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void DesktopExplorerView::dragLeaveEvent(QDragLeaveEvent* event)
{
    QWidget::dragLeaveEvent(event);
    m_controller->setDragHover(false);
}

void DesktopExplorerView::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the hover state must be cleared here, and before
    // the early return, or the border would stay.
    m_controller->setDragHover(false);
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // The paths were copied out of the mime data because the task may go on after the event, and
    // its data, are gone.
    startDetached(m_controller->onDropFiles(paths));
}

void DesktopExplorerView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_controller->dragHover())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::kThemeBlue, kHoverBorder));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on the line, so an inset of 1 keeps the whole stroke inside
    // the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}
