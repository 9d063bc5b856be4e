#include "ui/desktop/kit/tooltipdelay.h"

#include <QCursor>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

void ToolTipDelay::install(QWidget* widget, int delayMs)
{
    new ToolTipDelay(widget, delayMs);
}

ToolTipDelay::ToolTipDelay(QWidget* widget, int delayMs)
    : QObject(widget)
    , m_widget(widget)
{
    m_rest.setSingleShot(true);
    // A coarse timer may fire 5 % early; the second is what users are told.
    m_rest.setTimerType(Qt::PreciseTimer);
    m_rest.setInterval(delayMs);
    connect(&m_rest, &QTimer::timeout, this, [this] {
        // A leave stops the timer, so the pointer is still on the widget.
        if (m_widget->isVisible())
            QToolTip::showText(QCursor::pos(), m_widget->toolTip(), m_widget);
    });
    widget->setAttribute(Qt::WA_Hover);
    widget->installEventFilter(this);
}

bool ToolTipDelay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_widget)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ToolTip:
        // The application's own, quicker tooltip: ours comes from the timer.
        return true;
    case QEvent::Enter:
    case QEvent::HoverMove:
        m_rest.start();
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        m_rest.stop();
        QToolTip::hideText();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
