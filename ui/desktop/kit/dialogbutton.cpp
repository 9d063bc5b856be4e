/*
 * Draws a push button without the platform style, in a filled or a plain kind. paintEvent()
 * derives the look from the kind, the button's own states and m_hovered, which the enter and leave
 * handlers keep up to date, each asking for a repaint. Clicks still come from QPushButton, with
 * Enter and Return added in keyPressEvent().
 */
#include "ui/desktop/kit/dialogbutton.h"

#include "ui/desktop/kit/theme.h"

#include <QKeyEvent>
#include <QPainter>

namespace {
constexpr int kPaddingX = 18;
constexpr int kHeight = 34;
constexpr int kMinWidth = 72;
}

DialogButton::DialogButton(const QString& text, Kind kind, QWidget* parent)
    : QPushButton(text, parent)
    , m_kind(kind)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text);
}

QSize DialogButton::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // Text 60 wide gives 60 + 36 = 96; text 28 wide would give 64 and is raised to 72.
    return QSize(std::max(kMinWidth, textWidth + 2 * kPaddingX), kHeight);
}

void DialogButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = Qt::transparent;
    QColor textColour = Theme::kTextSecondary;
    if (m_kind == Primary) {
        fill = isEnabled() ? Theme::kThemeBlue : Theme::kThemeBlue.lighter(150);
        // A pressed button is normally hovered too, so pressed is tested first to let the darker
        // fill win.
        if (isDown())
            fill = fill.darker(115);
        else if (m_hovered)
            fill = fill.lighter(108);
        textColour = Qt::white;
    } else if (isDown() || m_hovered) {
        fill = Theme::kHoverTint;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, Theme::kButtonRadius, Theme::kButtonRadius);
    if (hasFocus()) {
        QColor ring = Theme::kThemeBlue;
        ring.setAlpha(m_kind == Primary ? 255 : 160);
        painter.setBrush(Qt::NoBrush);
        // The ring lies inside the fill, where blue would not show on a primary button; that kind
        // gets a white one.
        painter.setPen(QPen(m_kind == Primary ? QColor(Qt::white) : ring, 1.5, Qt::DotLine));
        painter.drawRoundedRect(
            box.adjusted(3, 3, -3, -3), Theme::kButtonRadius - 1, Theme::kButtonRadius - 1);
    }
    painter.setPen(textColour);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void DialogButton::keyPressEvent(QKeyEvent* event)
{
    // A QPushButton reacts to Space by itself, but to Enter only as a default or auto-default
    // button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void DialogButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void DialogButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}
