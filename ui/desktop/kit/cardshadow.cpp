#include "ui/desktop/kit/cardshadow.h"

#include "ui/desktop/kit/theme.h"

#include <QPainter>

void paintCardShadow(QPainter& painter, const QRectF& card, qreal radius)
{
    constexpr int kSteps = 8;
    constexpr qreal kStepWidth = 1.5;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor ring = Theme::kCardShadow;
    ring.setAlphaF(ring.alphaF() / kSteps);
    painter.setBrush(ring);
    // Rings of low alpha, widening outwards and a little lower, add up to a
    // shadow that is darkest at the card's edge.
    const QRectF base = card.translated(0, 3);
    for (int i = kSteps; i > 0; --i) {
        const qreal grow = i * kStepWidth;
        painter.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
    }
    painter.restore();
}
