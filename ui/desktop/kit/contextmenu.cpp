/*
 * Shows entries as a floating column of buttons and keeps it inside the window while their real
 * heights become known. Heights start at -1; MeasureSize reports each button to entryMeasured(),
 * which stores the height and animates the card to its new rectangle. place() computes that
 * rectangle for both the animation and contentGeometry(), so the two agree on the target.
 */
#include "ui/desktop/kit/contextmenu.h"

#include "ui/desktop/kit/cardshadow.h"
#include "ui/desktop/kit/measuresize.h"
#include "ui/desktop/kit/pagewidgets.h"
#include "ui/desktop/kit/roundcornercontainer.h"
#include "ui/desktop/kit/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
QString entryStyle()
{
    return QStringLiteral(
        "QPushButton { border: none; text-align: left; padding: 6px 14px; background: transparent;"
        " color: %1; }"
        "QPushButton:hover, QPushButton:focus { background: rgba(0, 0, 0, 18); }"
        "QPushButton:pressed { background: rgba(0, 0, 0, 36); }")
        .arg(Theme::kTextPrimary.name());
}
}

// context must not be null, as its window converts the screen position. m_heights takes its size
// from m_entries, not from the moved parameter, and so relies on m_entries being declared before
// it.
ContextMenu::ContextMenu(QWidget* context, QPoint globalPosition, QList<ContextMenuEntry> entries)
    : ModalLayer(context, Dialog)
    , m_position(context->window()->mapFromGlobal(globalPosition))
    , m_entries(std::move(entries))
    , m_heights(m_entries.size(), -1)
{
    setAttribute(Qt::WA_DeleteOnClose);

    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int i = 0; i < m_entries.size(); ++i) {
        auto* button = new QPushButton(m_entries[i].icon, m_entries[i].text);
        button->setStyleSheet(entryStyle());
        button->setCursor(Qt::PointingHandCursor);
        // Outside a QDialog a QPushButton ignores Enter and Return unless this is set.
        button->setAutoDefault(true);
        button->setAccessibleName(m_entries[i].text);
        connect(button, &QPushButton::clicked, this, [this, i] {
            // Copied before close(), which leads to the deletion of the menu and m_entries; the
            // action then runs with the menu already closed.
            const std::function<void()> onTap = m_entries[i].onTap;
            close();
            if (onTap)
                onTap();
        });
        MeasureSize::watch(button, [this, i](QSize size) { entryMeasured(i, size.height()); });
        column->addWidget(button);
        m_buttons.append(button);
    }
    column->addStretch(1);

    // place() caps the card at the window's height, so entries that do not fit are reached by
    // scrolling.
    QScrollArea* scroller = PageWidgets::transparentScrollArea(list);

    RoundCornerStyle style;
    style.borderRadius = Theme::kMenuRadius;
    style.padding = QMargins(0, Theme::kMenuVerticalPadding, 0, Theme::kMenuVerticalPadding);
    m_card = new RoundCornerContainer(scroller, style, this);
    m_move = new QPropertyAnimation(m_card, "geometry", this);
    m_move->setDuration(Theme::kMenuMoveMs);
    // The shadow is ours to paint, under the card as it moves.
    connect(m_move, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setContent(m_card);
}

QRect ContextMenu::place(QPoint positionInWindow, QSize windowSize, const QList<int>& measuredHeights)
{
    // With a padding of 8 and an estimate of 40, for example, heights of {30, -1, 30} add up to 16
    // + 30 + 40 + 30 = 116.
    int height = 2 * Theme::kMenuVerticalPadding;
    for (int measured : measuredHeights)
        height += measured < 0 ? Theme::kMenuEntryEstimate : measured;
    height = std::min(height, windowSize.height());

    int left = positionInWindow.x();
    // A negative gap is the length by which the menu sticks out, so adding it moves the menu back.
    // With a menu 200 wide opened at x = 700 in a window of 800, the gap is -100 and left becomes
    // 600.
    const int rightGap = windowSize.width() - left - Theme::kMenuWidth;
    if (rightGap < 0)
        left += rightGap;
    int top = positionInWindow.y();
    const int bottomGap = windowSize.height() - top - height;
    if (bottomGap < 0)
        top += bottomGap;
    // A pointer left of or above the window (or a window narrower than the
    // menu) would otherwise push the menu out at the other edges.
    return QRect(std::max(0, left), std::max(0, top), Theme::kMenuWidth, height);
}

QRect ContextMenu::contentGeometry(QSize layerSize) const
{
    return place(m_position, layerSize, m_heights);
}

void ContextMenu::entryMeasured(int index, int height)
{
    m_heights[index] = height;
    const QRect target = contentGeometry(size());
    if (target == m_card->geometry())
        return;
    m_move->stop();
    // Starts from where the card is now, not from the previous target, so a height reported during
    // a move bends the movement without a jump.
    m_move->setStartValue(m_card->geometry());
    m_move->setEndValue(target);
    m_move->start();
}

QColor ContextMenu::dimColor() const
{
    return Qt::transparent;
}

void ContextMenu::outsideClicked()
{
    close();
}

void ContextMenu::escapePressed()
{
    close();
}

QWidget* ContextMenu::initialFocus() const
{
    return m_buttons.isEmpty() ? nullptr : m_buttons.first();
}

void ContextMenu::paintEvent(QPaintEvent* event)
{
    ModalLayer::paintEvent(event);
    QPainter painter(this);
    paintCardShadow(painter, m_card->geometry(), Theme::kMenuRadius);
}

void ContextMenu::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
        // Moves along Qt's focus chain, as Tab does; the entry style paints focus like hover,
        // which makes the focused entry the highlighted one.
        focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    }
    ModalLayer::keyPressEvent(event);
}
