/*
 * Wraps a child in a layout whose margins reserve room for the style's margin and padding, then
 * paints the rounded box behind it. The constructor fixes sizes from m_style, and paintEvent takes
 * the same margin off again to find the box.
 */
#include "ui/desktop/kit/roundcornercontainer.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

RoundCornerContainer::RoundCornerContainer(QWidget* child, RoundCornerStyle style, QWidget* parent)
    : QWidget(parent)
    , m_style(std::move(style))
    , m_child(child)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(m_style.margin + m_style.padding);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    // The style's size is that of the box, so the margin is added: width 100 with 10 left and
    // right fixes the widget at 120.
    if (m_style.width >= 0)
        setFixedWidth(m_style.width + m_style.margin.left() + m_style.margin.right());
    if (m_style.height >= 0)
        setFixedHeight(m_style.height + m_style.margin.top() + m_style.margin.bottom());
}

void RoundCornerContainer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).marginsRemoved(m_style.margin.toMarginsF());
    if (m_style.isFill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_style.bgColor);
        painter.drawRoundedRect(box, m_style.borderRadius, m_style.borderRadius);
        return;
    }
    // The pen is centred on the path, so inset by half its width to keep the
    // whole border inside the box.
    const qreal half = m_style.borderWidth / 2.0;
    // Radius 8 with a border of 2 gives a path radius of 7, so the border's outer edge curves at
    // 8.
    const qreal radius = std::max<qreal>(0, m_style.borderRadius - half);
    painter.setPen(QPen(m_style.bgColor, m_style.borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(half, half, -half, -half), radius, radius);
}
