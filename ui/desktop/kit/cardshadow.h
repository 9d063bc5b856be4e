#pragma once

#include <QRectF>

class QPainter;

// A soft shadow under a card with rounded corners, painted by the widget
// beneath the card.
void paintCardShadow(QPainter& painter, const QRectF& card, qreal radius);
