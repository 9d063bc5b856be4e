/*
 * Covers its parent widget, places the content and stops input from travelling further. open()
 * remembers the focused widget, sizes and raises the layer, then moves the focus in; hideEvent()
 * gives it back. The content is placed again when the layer resizes or the content's layout
 * changes. Subclasses steer all this through the virtual hooks.
 */
#include "ui/desktop/kit/modallayer.h"

#include "ui/desktop/kit/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

ModalLayer::ModalLayer(QWidget* context, Level level)
    : WindowLayer(context, level)
{
    setFocusPolicy(Qt::StrongFocus);
    // Accepting drops here (and refusing each) keeps files from landing on
    // the window beneath.
    setAcceptDrops(true);
    hide();
}

void ModalLayer::open()
{
    // A repeated open() would find the focus inside the layer already and lose the widget to
    // return to.
    if (!isVisible())
        m_focusBefore = QApplication::focusWidget();
    setGeometry(parentWidget()->rect());
    show();
    raise();
    placeContent();
    QWidget* target = initialFocus();
    (target ? target : this)->setFocus(Qt::OtherFocusReason);
}

void ModalLayer::setContent(QWidget* content)
{
    if (m_content)
        m_content->removeEventFilter(this);
    m_content = content;
    if (content)
        content->installEventFilter(this);
    placeContent();
}

QRect ModalLayer::contentGeometry(QSize layerSize) const
{
    // Cutting the hint to the layer keeps the offsets from going negative. A 400x300 hint in a
    // 1000x700 layer lands at (300, 200).
    const QSize size = m_content->sizeHint().boundedTo(layerSize);
    return QRect(
        QPoint((layerSize.width() - size.width()) / 2, (layerSize.height() - size.height()) / 2), size);
}

void ModalLayer::placeContent()
{
    // Layers that set no content must stop here, as contentGeometry() dereferences it unchecked.
    if (!m_content)
        return;
    m_content->setGeometry(contentGeometry(size()));
    update();
}

QColor ModalLayer::dimColor() const
{
    return Theme::kDimLayer;
}

QWidget* ModalLayer::initialFocus() const
{
    return nullptr;
}

bool ModalLayer::event(QEvent* event)
{
    // Window shortcuts stay quiet while the layer is up: the keys come to
    // the focused widget (and to us) as ordinary presses instead.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return WindowLayer::event(event);
}

bool ModalLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        placeContent();
    return WindowLayer::eventFilter(watched, event);
}

void ModalLayer::paintEvent(QPaintEvent*)
{
    const QColor dim = dimColor();
    if (dim.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), dim);
}

void ModalLayer::resizeEvent(QResizeEvent* event)
{
    WindowLayer::resizeEvent(event);
    placeContent();
}

void ModalLayer::hideEvent(QHideEvent* event)
{
    WindowLayer::hideEvent(event);
    // The guarded pointer is null if that widget was deleted meanwhile; a hidden one is passed
    // over.
    if (m_focusBefore && m_focusBefore->isVisible())
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    m_focusBefore.clear();
}

void ModalLayer::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Without content every press is outside. The comparison is in layer coordinates, so the
    // content must be a direct child.
    if (!m_content || !m_content->geometry().contains(event->position().toPoint()))
        outsideClicked();
}

void ModalLayer::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void ModalLayer::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void ModalLayer::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void ModalLayer::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

void ModalLayer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        escapePressed();
    // Accepted whatever the key, or it would travel on to the parent widget.
    event->accept();
}

void ModalLayer::dragEnterEvent(QDragEnterEvent* event)
{
    event->ignore();
}

bool ModalLayer::focusNextPrevChild(bool next)
{
    // Tab cycles through this layer's own widgets only.
    QWidget* start = QApplication::focusWidget();
    // The focus chain spans the whole window, so a start outside the layer is replaced by the
    // layer itself.
    if (!start || !isAncestorOf(start))
        start = this;
    QWidget* candidate = start;
    // The chain is a ring, so the walk ends when it comes back to start.
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        const bool eligible = candidate != this && isAncestorOf(candidate) && candidate->isVisible()
            && candidate->isEnabled() && (candidate->focusPolicy() & Qt::TabFocus);
        if (eligible) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (candidate != start);
    // True even with nothing eligible: Tab counts as handled and the focus stays put.
    return true;
}
