/*
 * Keeps overlays as large as their window and above its content. Each layer is a child of the
 * window and filters its events: a resize is copied, while a child polished later, or the layer's
 * own show, leads to restack().
 */
#include "ui/desktop/kit/windowlayer.h"

#include <QEvent>

#include <algorithm>

WindowLayer::WindowLayer(QWidget* context, Level level)
    : QWidget(context->window())
    , m_level(level)
{
    QWidget* window = parentWidget();
    setGeometry(window->rect());
    window->installEventFilter(this);
}

bool WindowLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        switch (event->type()) {
        case QEvent::Resize:
            setGeometry(parentWidget()->rect());
            break;
        case QEvent::ChildPolished: {
            // Content shown after the layer opened must not end up above it.
            auto* child = static_cast<QChildEvent*>(event)->child();
            if (isVisible() && !qobject_cast<WindowLayer*>(child))
                restack(parentWidget());
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WindowLayer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Makes this layer the last child, so the stable sort in restack() leaves it on top of its
    // level.
    raise();
    restack(parentWidget());
}

void WindowLayer::restack(QWidget* window)
{
    // Collected first, because raise() reorders children(). Toast, dialog A, dialog B end up as A,
    // B, toast.
    QList<WindowLayer*> layers;
    // children() is in stacking order, bottom first.
    for (QObject* child : window->children()) {
        if (auto* layer = qobject_cast<WindowLayer*>(child))
            layers.append(layer);
    }
    std::stable_sort(layers.begin(), layers.end(),
        [](const WindowLayer* a, const WindowLayer* b) { return a->level() < b->level(); });
    for (WindowLayer* layer : layers)
        layer->raise();
}
