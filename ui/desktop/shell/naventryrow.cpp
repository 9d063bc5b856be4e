/*
 * Draws and handles one clickable row with an icon, a text that is shortened to fit, and optional
 * widgets after it. Mouse and keyboard input both end in clicked(); the row does not select
 * itself, so its owner must call setSelected(). Hover, selection and focus are combined when
 * painting.
 */
#include "ui/desktop/shell/naventryrow.h"

#include "ui/desktop/kit/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

NavEntryRow::NavEntryRow(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(Theme::kNavRowHeight);
    // Reachable with Tab, but a mouse click does not move the focus here, so clicking does not
    // bring up the dotted frame.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(12, 0, 12, 0);
    m_layout->setSpacing(10);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(Theme::kNodeIconSize, Theme::kNodeIconSize);
    m_layout->addWidget(m_icon);
    m_text = new QLabel(this);
    m_text->setStyleSheet(QStringLiteral("font-size: %1px; color: %2;")
                              .arg(Theme::kNavTextSize)
                              .arg(Theme::kTextPrimary.name()));
    // Ignored keeps a long text from widening the row: the label takes the width that is left, and
    // elideText() cuts the text to it.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_layout->addWidget(m_text, 1);
}

void NavEntryRow::setIcon(const QPixmap& pixmap)
{
    m_icon->setPixmap(pixmap);
}

void NavEntryRow::setText(const QString& text)
{
    // The label may hold a shortened text, so the full one is kept for text() and for cutting
    // again at another width.
    m_fullText = text;
    setAccessibleName(text);
    elideText();
}

void NavEntryRow::addTrailingWidget(QWidget* widget)
{
    m_layout->addWidget(widget);
}

void NavEntryRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void NavEntryRow::elideText()
{
    m_text->setText(m_text->fontMetrics().elidedText(m_fullText, Qt::ElideRight, m_text->width()));
}

void NavEntryRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Cuts from the full text again, so a row that grows gets its hidden characters back.
    elideText();
}

void NavEntryRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Selection wins over hover, so a selected row keeps its shade under the mouse.
    if (m_selected)
        painter.fillRect(rect(), Theme::kBackgroundGrey);
    else if (m_hovered)
        painter.fillRect(rect(), Theme::kHoverGrey);
    if (hasFocus()) {
        painter.setPen(QPen(Theme::kThemeBlue, 1, Qt::DotLine));
        // A one-pixel outline is drawn one pixel wider than its rectangle. In a row 200 wide the
        // rectangle starts at 1 with width 197, so the lines fall on columns 1 and 198, one pixel
        // inside both edges.
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void NavEntryRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The release goes to the row that was pressed, even with the mouse elsewhere, so dragging off
    // the row before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void NavEntryRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NavEntryRow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void NavEntryRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}
