/*
 * Paints the title bar and turns mouse input on it into window moves and state changes. A left
 * press is remembered in m_pressedAt, a long enough drag hands the window to the window manager,
 * and a double click toggles maximised. Minimise and maximise act on window() directly, while the
 * other buttons emit signals for the owner. An event filter on the top-level window keeps the
 * maximise button in step, whoever changed the state.
 */
#include "ui/desktop/shell/windowcaptionwidget.h"

#include "ui/desktop/kit/svgutils.h"
#include "ui/desktop/kit/theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

WindowCaptionWidget::WindowCaptionWidget(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(Theme::kTitleBarHeight);
    setObjectName(QStringLiteral("windowCaption"));
    // Hover colours for our flat buttons; the close button turns red as
    // desktop users know it.
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"
                                 "QToolButton:hover { background: rgba(255, 255, 255, 40); }"
                                 "QToolButton:pressed { background: rgba(255, 255, 255, 70); }"
                                 "QToolButton#captionClose:hover { background: #E81123; }"
                                 "QToolButton#captionClose:pressed { background: #B50E1B; }"));

    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(12, 0, 0, 0);
    m_layout->setSpacing(0);

    auto* logo = new QLabel(this);
    logo->setPixmap(SvgUtils::getSvgOriginal(QStringLiteral("logo"), 22, 22));
    // Presses on the logo and the title fall through to the caption, so the window can be dragged
    // there too.
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_layout->addWidget(logo);
    m_layout->addSpacing(8);
    auto* title = new QLabel(QStringLiteral("Wharfline"), this);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 600;"));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_layout->addWidget(title);
    m_layout->addStretch(1);

    // Both positions start at 4, after the logo, the spacing, the title and the stretch. They must
    // be read before the first addButton(), so that widgets inserted later stand in front of the
    // buttons.
    m_transferIndex = m_layout->count();
    m_trailingIndex = m_layout->count();
    connect(addButton(QStringLiteral("ic_feedback"), tr("意见反馈"), "captionFeedback"),
        &QToolButton::clicked, this, &WindowCaptionWidget::feedbackRequested);
    connect(addButton(QStringLiteral("ic_phone"), tr("打开官网"), "captionProduct"), &QToolButton::clicked,
        this, &WindowCaptionWidget::productPageRequested);
    connect(addButton(QStringLiteral("ic_settings"), tr("设置"), "captionSettings"), &QToolButton::clicked,
        this, &WindowCaptionWidget::settingsRequested);
    m_layout->addSpacing(8);

    QToolButton* minimize = addButton(QStringLiteral("ic_minimize"), tr("最小化"), "captionMinimize");
    connect(minimize, &QToolButton::clicked, this, [this] {
        QWidget* w = window();
        if (w->isMinimized())
            w->showNormal();
        else
            w->showMinimized();
    });
    m_maximize = addButton(QStringLiteral("ic_maximize"), tr("最大化"), "captionMaximize");
    connect(m_maximize, &QToolButton::clicked, this, &WindowCaptionWidget::toggleMaximized);
    connect(addButton(QStringLiteral("ic_close"), tr("关闭"), "captionClose"), &QToolButton::clicked, this,
        &WindowCaptionWidget::closeRequested);
}

// Appends to the end of the layout, so the order of the calls in the constructor is the order on
// the bar. The object name matters: the style sheet finds the close button by it, and the main
// page finds the feedback button.
QToolButton* WindowCaptionWidget::addButton(const QString& icon, const QString& text, const char* objectName)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(SvgUtils::icon(icon, Qt::white));
    button->setIconSize(QSize(Theme::kCaptionIconSize, Theme::kCaptionIconSize));
    button->setFixedSize(Theme::kCaptionButtonWidth, Theme::kTitleBarHeight);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was; Tab still reaches the button.
    button->setFocusPolicy(Qt::TabFocus);
    m_layout->addWidget(button);
    return button;
}

void WindowCaptionWidget::addTrailingWidget(QWidget* widget)
{
    // The index moves on with each insert, so trailing widgets stand in the order they were added.
    m_layout->insertWidget(m_trailingIndex++, widget);
}

void WindowCaptionWidget::setTransferListButton(QWidget* button)
{
    m_layout->insertWidget(m_transferIndex, button);
    // The button pushes the trailing widgets one place right, and their index must follow. With
    // the update tip already at 4 (next index 5), the button takes 4, the tip moves to 5 and the
    // next trailing widget goes to 6.
    ++m_trailingIndex;
}

void WindowCaptionWidget::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Theme::kThemeBlue);
}

void WindowCaptionWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressedAt = event->position().toPoint();
        // Accepted, so the press does not go on to the parent and the moves that follow come here.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void WindowCaptionWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Moving starts only with a drag: a window manager that takes the
    // pointer at the press would swallow the second click of a double click.
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - *m_pressedAt).manhattanLength()
            < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Forgotten before the handover, so one drag asks for one system move; later moves take the
    // early return above.
    m_pressedAt.reset();
    // The window manager moves the window, with its snapping and limits.
    if (QWindow* handle = window()->windowHandle())
        handle->startSystemMove();
    event->accept();
}

void WindowCaptionWidget::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressedAt.reset();
    QWidget::mouseReleaseEvent(event);
}

void WindowCaptionWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Qt sends the second press of a double click here and not to mousePressEvent. With no
        // press stored, a small move before letting go does not drag the window that has just
        // changed size.
        m_pressedAt.reset();
        toggleMaximized();
        event->accept();
    }
}

// Changes only the window; the button's icon and text follow through the state change seen in
// eventFilter().
void WindowCaptionWidget::toggleMaximized()
{
    QWidget* w = window();
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
}

void WindowCaptionWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The top-level window is certain only once the caption is shown, as a parent may be given a
    // parent later. If it has changed since the last show, the filter moves to the new one.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    // The state may have changed before the filter was in place.
    updateMaximizeButton();
}

bool WindowCaptionWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        updateMaximizeButton();
    // The event is only observed: the base class returns false, so the window still handles it.
    return QWidget::eventFilter(watched, event);
}

void WindowCaptionWidget::updateMaximizeButton()
{
    const bool maximized = window()->isMaximized();
    const QString text = maximized ? tr("还原") : tr("最大化");
    m_maximize->setIcon(
        SvgUtils::icon(maximized ? QStringLiteral("ic_restore") : QStringLiteral("ic_maximize"), Qt::white));
    m_maximize->setToolTip(text);
    m_maximize->setAccessibleName(text);
}
