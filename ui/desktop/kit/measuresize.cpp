/*
 * Filters a widget's events and defers the size report to the next turn of the event loop.
 */
#include "ui/desktop/kit/measuresize.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

void MeasureSize::watch(QWidget* child, std::function<void(QSize)> onChange)
{
    // Not leaked: the constructor makes the child its QObject parent, which deletes it.
    new MeasureSize(child, std::move(onChange));
}

MeasureSize::MeasureSize(QWidget* child, std::function<void(QSize)> onChange)
    : QObject(child)
    , m_child(child)
    , m_onChange(std::move(onChange))
{
    child->installEventFilter(this);
    // A widget laid out already gets no further resize until it changes.
    if (child->isVisible())
        scheduleReport();
}

bool MeasureSize::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_child && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        scheduleReport();
    return QObject::eventFilter(watched, event);
}

void MeasureSize::scheduleReport()
{
    if (m_pending)
        return;
    m_pending = true;
    // Passing this as context drops the call if the watcher dies first.
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        const QSize size = m_child->size();
        if (size == m_reported)
            return;
        // State is settled before the callback, which may resize the child and so schedule another
        // report.
        m_reported = size;
        m_onChange(size);
    });
}
