/*
 * Paints a ring of dots over the window and counts the tasks that want it shown. The timer runs
 * between the show and hide events, and each tick advances the phase and repaints. cover() and
 * uncover() keep the count, while show() and dismiss() act directly and leave it alone.
 */
#include "ui/desktop/kit/loadingoverlay.h"

#include "ui/desktop/kit/theme.h"

#include <QPainter>

#include <cmath>

LoadingOverlay* LoadingOverlay::of(QWidget* context)
{
    if (auto* existing = find<LoadingOverlay>(context))
        return existing;
    return new LoadingOverlay(context);
}

LoadingOverlay::LoadingOverlay(QWidget* context)
    : ModalLayer(context, Loading)
{
    setAccessibleName(tr("加载中"));
    // Twelve steps of 80 ms make one turn in 960 ms.
    m_spin.setInterval(80);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + 1) % kDots;
        update();
    });
}

void LoadingOverlay::show()
{
    open();
}

void LoadingOverlay::dismiss()
{
    hide();
}

void LoadingOverlay::cover()
{
    ++m_covered;
    show();
}

void LoadingOverlay::uncover()
{
    // Testing before lowering keeps the count from going below zero; a surplus call hides nothing.
    if (m_covered > 0 && --m_covered == 0)
        dismiss();
}

void LoadingOverlay::showEvent(QShowEvent* event)
{
    ModalLayer::showEvent(event);
    m_spin.start();
}

void LoadingOverlay::hideEvent(QHideEvent* event)
{
    m_spin.stop();
    ModalLayer::hideEvent(event);
}

void LoadingOverlay::paintEvent(QPaintEvent* event)
{
    ModalLayer::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    constexpr int spinner = Theme::kLoadingSpinnerSize;
    constexpr int boxSide = spinner * 2;
    const QRectF box(
        QPointF((width() - boxSide) / 2.0, (height() - boxSide) / 2.0), QSizeF(boxSide, boxSide));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::kLoadingBox);
    painter.drawRoundedRect(box, Theme::kLoadingBoxRadius, Theme::kLoadingBoxRadius);

    // Twelve dots on a ring; the one at the current phase is brightest and
    // the ones behind it fade out.
    const QPointF centre = box.center();
    const qreal dotRadius = spinner * 0.09;
    const qreal ringRadius = spinner / 2.0 - dotRadius;
    for (int i = 0; i < kDots; ++i) {
        // Adding kDots keeps the remainder positive: phase 2 and dot 5 give (2 - 5 + 12) % 12 = 9.
        const int age = (m_phase - i + kDots) % kDots;
        QColor dot(Qt::white);
        // Age 0 is opaque, age 6 gives 0.6 and age 11 about 0.27, so no dot vanishes.
        dot.setAlphaF(1.0 - 0.8 * age / kDots);
        const qreal angle = 2 * M_PI * i / kDots - M_PI / 2;
        painter.setBrush(dot);
        painter.drawEllipse(
            centre + QPointF(std::cos(angle), std::sin(angle)) * ringRadius, dotRadius, dotRadius);
    }
}
