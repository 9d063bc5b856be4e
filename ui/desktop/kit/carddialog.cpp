/*
 * Lays out the frame shared by the card dialogs, a column in a rounded card, and computes where
 * that card lies in its layer. The title is the first entry of the column and the button row the
 * last, and the body goes between them, whichever is filled first. Calls that change the card's
 * size after construction ask placeContent() to lay it out again.
 */
#include "ui/desktop/kit/carddialog.h"

#include "ui/desktop/kit/cardshadow.h"
#include "ui/desktop/kit/roundcornercontainer.h"
#include "ui/desktop/kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

CardDialog::CardDialog(QWidget* context, const QString& title)
    : ModalLayer(context, Dialog)
{
    setAttribute(Qt::WA_DeleteOnClose);

    auto* inner = new QWidget;
    m_column = new QVBoxLayout(inner);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);

    auto* titleLabel = new QLabel(title);
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(Theme::kDialogTitleFontPx);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    titleLabel->setStyleSheet(QStringLiteral("color: black;"));
    // An empty title still takes its line, so every dialog starts alike.
    titleLabel->setMinimumHeight(titleLabel->fontMetrics().height());
    m_column->addWidget(titleLabel);

    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    // The stretch takes the spare width and pushes the buttons to the right, in the order they are
    // added.
    m_buttons->addStretch(1);
    m_column->addLayout(m_buttons);

    RoundCornerStyle style;
    style.borderRadius = Theme::kDialogRadius;
    style.padding = QMargins(20, 18, 20, 16);
    m_card = new RoundCornerContainer(inner, style, this);
    setContent(m_card);
}

void CardDialog::setBody(QWidget* body)
{
    // Index 1 is right below the title, so a second call would put its widget above the first one.
    m_column->insertWidget(1, body);
}

void CardDialog::addBelowBody(QWidget* widget)
{
    // The button row is the last entry: with title, body and buttons, count() is 3 and the widget
    // goes to index 2.
    m_column->insertWidget(m_column->count() - 1, widget);
    placeContent();
}

DialogButton* CardDialog::addButton(const QString& text, DialogButton::Kind kind)
{
    auto* button = new DialogButton(text, kind);
    m_buttons->addWidget(button);
    return button;
}

void CardDialog::setPreferredWidth(int width)
{
    m_preferredWidth = width;
    placeContent();
}

QRect CardDialog::contentGeometry(QSize layerSize) const
{
    const int room = std::max(0, layerSize.width() - 2 * Theme::kDialogMargin);
    const int width = m_preferredWidth > 0 ? std::min(m_preferredWidth, room) : room;
    // Wrapped text needs more height on a narrower card, so the height is asked for only once the
    // width is settled.
    const int wanted
        = m_card->hasHeightForWidth() ? m_card->heightForWidth(width) : m_card->sizeHint().height();
    const int height = std::min(wanted, std::max(0, layerSize.height() - 2 * Theme::kDialogMargin));
    return QRect(
        QPoint((layerSize.width() - width) / 2, (layerSize.height() - height) / 2), QSize(width, height));
}

void CardDialog::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so the shadow lies over its background; the card is a child
    // widget and paints itself on top of both.
    ModalLayer::paintEvent(event);
    QPainter painter(this);
    paintCardShadow(painter, m_card->geometry(), Theme::kDialogRadius);
}
