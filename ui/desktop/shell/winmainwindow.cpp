#include "ui/desktop/shell/winmainwindow.h"

#include "core/logutils.h"
#include "ui/desktop/kit/theme.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {
// How far inside the window an edge can be grabbed to resize it.
constexpr int kResizeMargin = 5;
}

WinMainWindow::WinMainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Wharfline"));
    // Drawn by Qt's SVG icon engine at whatever size is asked for.
    setWindowIcon(QIcon(QStringLiteral(":/icons/logo.svg")));
    setMinimumSize(Theme::kWindowMinWidth, Theme::kWindowMinHeight);
    new QVBoxLayout(this);
    updateBorder();
}

void WinMainWindow::setContent(QWidget* content)
{
    layout()->addWidget(content);
}

void WinMainWindow::showCentred(bool minimized)
{
    placeCentred();
    if (minimized) {
        showMinimized();
        return;
    }
    show();
    activateWindow();
}

void WinMainWindow::placeCentred()
{
    setWindowState(windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    resize(Theme::kWindowWidth, Theme::kWindowHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // A small screen or a large scale leaves less room than the usual
        // size: shrink to fit (down to the minimum) so that the caption and
        // its buttons stay reachable, and keep the top left corner on screen.
        const QRect area = screen->availableGeometry();
        resize(size().boundedTo(area.size()).expandedTo(minimumSize()));
        QRect frame(QPoint(), size());
        frame.moveCenter(area.center());
        frame.moveLeft(std::max(frame.left(), area.left()));
        frame.moveTop(std::max(frame.top(), area.top()));
        move(frame.topLeft());
    }
}

void WinMainWindow::bringToFront()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void WinMainWindow::closeEvent(QCloseEvent* event)
{
    // The node keeps serving; only the tray's quit ends the program.
    event->ignore();
    if (m_hidesOnClose) {
        hide();
        Q_EMIT closedToTray();
    } else {
        showMinimized();
    }
}

void WinMainWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::kBackgroundGrey);
    // Without the system's frame the window needs its own edge, or it
    // melts into a window behind it of the same colour.
    if (layout()->contentsMargins().left() > 0) {
        painter.setPen(Theme::kWindowBorder);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (!m_painted) {
        m_painted = true;
        // After this paint reaches the screen: start-up is measured to here.
        QTimer::singleShot(0, this, [] { LogUtils::d(QStringLiteral("main window painted")); });
    }
}

void WinMainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        updateBorder();
}

void WinMainWindow::updateBorder()
{
    const int border = isMaximized() || isFullScreen() ? 0 : 1;
    layout()->setContentsMargins(border, border, border, border);
}

void WinMainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window's own handle sees every pointer move over any child, so
    // the edges work wherever the pointer is.
    if (QWindow* handle = windowHandle())
        handle->installEventFilter(this);
}

Qt::Edges WinMainWindow::edgesAt(const QPoint& pos) const
{
    Qt::Edges edges;
    if (isMaximized() || isFullScreen())
        return edges;
    if (pos.x() < kResizeMargin)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - kResizeMargin)
        edges |= Qt::RightEdge;
    if (pos.y() < kResizeMargin)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - kResizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

void WinMainWindow::setEdgeCursor(Qt::Edges edges)
{
    if (m_edgeCursor) {
        QGuiApplication::restoreOverrideCursor();
        m_edgeCursor = false;
    }
    if (!edges)
        return;
    Qt::CursorShape shape = Qt::SizeAllCursor;
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        shape = Qt::SizeFDiagCursor;
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        shape = Qt::SizeBDiagCursor;
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        shape = Qt::SizeHorCursor;
    else
        shape = Qt::SizeVerCursor;
    QGuiApplication::setOverrideCursor(shape);
    m_edgeCursor = true;
}

bool WinMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != windowHandle())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() == Qt::NoButton)
            setEdgeCursor(edgesAt(mouse->position().toPoint()));
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::Edges edges = edgesAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && edges) {
            windowHandle()->startSystemResize(edges);
            return true;
        }
        break;
    }
    case QEvent::Leave:
        setEdgeCursor({});
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
