#pragma once

class QPainter;
class QRectF;

// A thin rounded progress bar, the way every list in the window draws one:
// a grey track filled in theme blue up to fraction (0..1).
void paintProgressStrip(QPainter& painter, const QRectF& rect, double fraction);
