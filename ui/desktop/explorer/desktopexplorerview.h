#pragma once

#include "server/transfernode.h"
#include "ui/explorer/dpfileexplorecontroller.h"

#include <QListView>
#include <QWidget>

#include <memory>

struct DesktopContext;
class DesktopExplorerHost;
class ExplorerPathBar;
class FileItemListModel;
class FileTileDelegate;
class QLabel;
class QPushButton;
class QRubberBand;

// The grid of tiles: clicks, double clicks, a rubber band drawn from empty
// space, menus, keys and the mouse's back button go to the controller; it
// paints through FileTileDelegate and tells the model which rows are on
// screen.
class ExplorerGridView : public QListView
{
    Q_OBJECT

public:
    ExplorerGridView(DPFileExploreController& controller, FileItemListModel& model,
        FileTileDelegate& delegate, QWidget* parent = nullptr);

    // Cell size for the controller's column count at the current width.
    void relayoutGrid();
    // The first and last rows the viewport shows.
    std::pair<int, int> visibleRows() const;
    // The rows whose tiles a rectangle of the viewport touches.
    QList<int> rowsTouching(const QRect& area) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void reportVisibleRows();
    QPoint contentOffset() const { return { horizontalOffset(), verticalOffset() }; }

    DPFileExploreController& m_controller;
    FileItemListModel& m_model;
    FileTileDelegate& m_delegate;
    QRubberBand* m_band = nullptr;
    // Where the band began, in the content's coordinates: it stays put
    // while the grid scrolls.
    std::optional<QPoint> m_bandOrigin;
};

// An explorer as a page shows it: the path bar over the grid, the empty
// folder's hint, a peer's offline page with its retry, files dropped from
// the system. It owns its controller and is the controller's host for
// dialogs and messages. The folder is listed when the view is first shown,
// over the window it is shown in. Without the grid (an empty folder, the
// offline page) the view itself takes the explorer's keys.
class DesktopExplorerView : public QWidget
{
    Q_OBJECT

public:
    DesktopExplorerView(const DesktopContext& context, std::unique_ptr<DPFileExploreController> controller,
        QWidget* parent = nullptr);
    ~DesktopExplorerView() override;

    // One of this device's spaces, from rootUri (the space's id and ":").
    static DesktopExplorerView* local(
        const DesktopContext& context, FileUri rootUri, QWidget* parent = nullptr);
    // A peer's space, from startUri.
    static DesktopExplorerView* remote(
        const DesktopContext& context, TransferNode node, FileUri startUri, QWidget* parent = nullptr);

    // What a page hands to the controller it makes for this view.
    static ExplorerServices services(const DesktopContext& context);

    DPFileExploreController& controller() const { return *m_controller; }
    FileItemListModel& model() const { return *m_model; }
    ExplorerGridView& grid() const { return *m_grid; }
    ExplorerPathBar& pathBar() const { return *m_pathBar; }
    QLabel& emptyHint() const { return *m_empty; }
    // "设备已离线" and "重试".
    QWidget& offlinePage() const { return *m_offline; }
    QPushButton& retryButton() const { return *m_retry; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    std::unique_ptr<DesktopExplorerHost> m_host;
    std::unique_ptr<DPFileExploreController> m_controller;
    FileItemListModel* m_model;
    FileTileDelegate* m_delegate;
    ExplorerPathBar* m_pathBar;
    ExplorerGridView* m_grid;
    QLabel* m_empty;
    QWidget* m_offline;
    QPushButton* m_retry;
    bool m_listed = false;
};
