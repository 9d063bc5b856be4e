/*
 * Paints the strip in two layers with the caller's painter, then puts the painter's state back, so
 * pen, brush and clip do not leak into whatever the caller draws next.
 */
#include "ui/desktop/kit/progressstrip.h"

#include "ui/desktop/kit/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

void paintProgressStrip(QPainter& painter, const QRectF& rect, double fraction)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Half the height turns both ends into full semicircles.
    const qreal radius = rect.height() / 2;
    painter.setBrush(Theme::kDivider);
    painter.drawRoundedRect(rect, radius, radius);
    // A fraction of 1.4 fills the whole width; -0.2 gives 0, so only the track is drawn.
    const qreal filled = rect.width() * std::clamp(fraction, 0.0, 1.0);
    if (filled > 0) {
        // Clipped to the track, so a short fill keeps the track's round end.
        QPainterPath track;
        track.addRoundedRect(rect, radius, radius);
        painter.setClipPath(track);
        painter.setBrush(Theme::kThemeBlue);
        painter.drawRect(QRectF(rect.topLeft(), QSizeF(filled, rect.height())));
    }
    painter.restore();
}
