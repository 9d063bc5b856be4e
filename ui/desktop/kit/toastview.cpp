/*
 * Shows one message at a time on a layer that covers the window. of() finds or creates the
 * window's view, showText() stores the text and starts the timer, and paintEvent() measures the
 * text and has boxRect() place the box. The timer only hides the view, which stays for the next
 * message.
 */
#include "ui/desktop/kit/toastview.h"

#include "ui/desktop/kit/theme.h"

#include <QPainter>

namespace {
constexpr int kToastPaddingX = 20;
constexpr int kToastPaddingY = 12;
constexpr int kWindowInset = 40;
}

ToastView* ToastView::of(QWidget* context)
{
    if (auto* existing = find<ToastView>(context))
        return existing;
    return new ToastView(context);
}

ToastView::ToastView(QWidget* context)
    : WindowLayer(context, Toast)
{
    // The layer spans the whole window, so clicks have to pass through to the widgets below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void ToastView::showText(const QString& text, Kind kind, int durationMs)
{
    m_text = text;
    m_kind = kind;
    setAccessibleName(text);
    setGeometry(parentWidget()->rect());
    show();
    raise();
    update();
    // Starting a running timer restarts it, so a replacing text gets its full duration.
    m_expiry.start(durationMs);
}

QString ToastView::currentText() const
{
    // m_text outlives the toast, so visibility decides whether it counts as shown.
    return isVisible() ? m_text : QString();
}

void ToastView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A window 850 wide leaves 850 - 80 - 40 = 730 for text.
    const int maxTextWidth = std::max(0, width() - 2 * kWindowInset - 2 * kToastPaddingX);
    const int align = m_kind == Centre ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
    // Measured with the same flags as the drawing below, so that the box fits the wrapped text.
    const QRect textRect = painter.fontMetrics().boundingRect(
        QRect(0, 0, maxTextWidth, height()), align | Qt::TextWordWrap, m_text);
    const QRect box = boxRect(textRect);

    painter.setPen(Qt::NoPen);
    if (m_kind == Centre) {
        painter.setBrush(Theme::kToastBackground);
        painter.drawRoundedRect(box, Theme::kToastRadius, Theme::kToastRadius);
    } else {
        painter.setBrush(Theme::kCardShadow);
        // Drawn first and 2 pixels lower, so the shadow shows only past the bar's lower edge.
        painter.drawRoundedRect(box.translated(0, 2), Theme::kSnackBarRadius, Theme::kSnackBarRadius);
        painter.setBrush(Theme::kThemeBlue);
        painter.drawRoundedRect(box, Theme::kSnackBarRadius, Theme::kSnackBarRadius);
    }
    painter.setPen(Qt::white);
    painter.drawText(box.adjusted(kToastPaddingX, kToastPaddingY, -kToastPaddingX, -kToastPaddingY),
        align | Qt::TextWordWrap, m_text);
}

QRect ToastView::boxRect(const QRect& textRect) const
{
    if (m_kind == Centre) {
        // Text of 200x18 makes a box of 240x42, placed at (305, 279) in an 850x600 window.
        const QSize size = textRect.size() + QSize(2 * kToastPaddingX, 2 * kToastPaddingY);
        return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    }
    // Text 18 high needs 42 and gets the minimum of 44; text 36 high gets 60, growing upwards from
    // a fixed bottom margin.
    const int boxHeight = std::max(Theme::kSnackBarHeight, textRect.height() + 2 * kToastPaddingY);
    return QRect(Theme::kDialogMargin, height() - Theme::kDialogMargin - boxHeight,
        width() - 2 * Theme::kDialogMargin, boxHeight);
}
