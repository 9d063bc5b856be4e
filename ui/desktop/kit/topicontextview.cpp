/*
 * Draws a flat button as an icon with one line of text below it and passes mouse, Space and Enter
 * presses to one callback through clicked(). sizeHint() and paintEvent() use the same paddings, so
 * a change in one has to be matched in the other.
 */
#include "ui/desktop/kit/topicontextview.h"

#include "ui/desktop/kit/theme.h"

#include <QKeyEvent>
#include <QPainter>

namespace {
constexpr int kIconSide = 24;
constexpr int kGap = 4;
constexpr int kPaddingY = 6;
}

TopIconTextView::TopIconTextView(
    const QString& text, const QIcon& icon, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent)
    , m_onTap(std::move(onTap))
    , m_textColor(Theme::kTextPrimary)
{
    setText(text);
    setIcon(icon);
    setIconSize(QSize(kIconSide, kIconSide));
    setAccessibleName(text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a button without a callback has to be caught
        // here.
        if (m_onTap)
            m_onTap();
    });
}

void TopIconTextView::setTextColor(const QColor& colour)
{
    m_textColor = colour;
    update();
}

QSize TopIconTextView::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int width = std::max(iconSize().width(), metrics.horizontalAdvance(text()));
    // In height 6 + 24 + 4 + 6 = 40 plus the font's height.
    return QSize(width + 2 * Theme::kTopIconTextPadding,
        kPaddingY + iconSize().height() + kGap + metrics.height() + kPaddingY);
}

void TopIconTextView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse() || hasFocus()) {
        painter.setPen(hasFocus() ? QPen(Theme::kThemeBlue, 1) : Qt::NoPen);
        painter.setBrush(Theme::kHoverTint);
        // Half a pixel inwards, the 1 wide outline falls on whole pixels and is not cut off at the
        // edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    const QSize side = iconSize();
    const QRect iconRect(QPoint((width() - side.width()) / 2, kPaddingY), side);
    icon().paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    painter.setPen(isEnabled() ? m_textColor : Theme::kTextSecondary);
    // bottom() is the last row inside the icon, hence the + 1: 6 + 24 - 1 = 29, so the text starts
    // at 34.
    const QRect textRect(Theme::kTopIconTextPadding, iconRect.bottom() + 1 + kGap,
        width() - 2 * Theme::kTopIconTextPadding, fontMetrics().height());
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop,
        fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

void TopIconTextView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
