#include "ui/desktop/kit/sidewaysscrollarea.h"

#include <QEvent>
#include <QLayout>
#include <QTimer>
#include <QScrollBar>

SidewaysScrollArea::SidewaysScrollArea(QWidget* content, QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    setWidget(content);
    content->installEventFilter(this);
    fitHeight();
}

void SidewaysScrollArea::fitHeight()
{
    QWidget* content = widget();
    if (!content)
        return;
    // Style sheets set the fonts; measured before them, the row would be
    // cut at top and bottom.
    content->ensurePolished();
    const QSize wanted = content->sizeHint();
    const bool needsBar = wanted.width() > width();
    const int bar = needsBar ? horizontalScrollBar()->sizeHint().height() : 0;
    const int height = wanted.height() + bar + 2 * frameWidth();
    if (height != this->height() || maximumHeight() != height)
        setFixedHeight(height);
    // The scroll bar coming and going resizes the row in between; its
    // children kept that passing height and were cut. Place them again
    // once the row has settled.
    QTimer::singleShot(0, this, [this] {
        if (QWidget* row = widget(); row && row->layout())
            row->layout()->setGeometry(row->rect());
    });
}

void SidewaysScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fitHeight();
}

bool SidewaysScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        fitHeight();
    return QScrollArea::eventFilter(watched, event);
}
