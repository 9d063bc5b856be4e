/*
 * Builds a bar of fixed height by appending to one horizontal layout, so the order of the add
 * calls is the order on screen. The functions that add buttons return them for the caller to
 * connect, since the bar handles no clicks itself. popUnder needs no bar: it styles a menu the
 * caller has filled and shows it below a button.
 */
#include "ui/desktop/pagetoolbar.h"

#include "ui/desktop/svgutils.h"
#include "ui/desktop/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

PageToolbar::PageToolbar(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(Theme::kPageToolbarHeight);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(12, 0, 8, 0);
    m_layout->setSpacing(4);
}

void PageToolbar::addLabel(const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(Theme::kTextSecondary.name()));
    m_layout->addWidget(label);
}

QPushButton* PageToolbar::addDropDown(const char* objectName)
{
    auto* button = new QPushButton(this);
    button->setObjectName(QLatin1String(objectName));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setLayoutDirection(Qt::RightToLeft); // the arrow after the name
    button->setIcon(SvgUtils::icon(QStringLiteral("ic_arrow_down"), Theme::kThemeBlue));
    button->setIconSize(QSize(16, 16));
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 14px; border: none; padding: 4px 6px; }"
                                         "QPushButton:hover { background: %2; border-radius: 4px; }")
                              .arg(Theme::kThemeBlue.name(), Theme::kHoverGrey.name()));
    m_layout->addWidget(button);
    return button;
}

QToolButton* PageToolbar::addIconButton(const QString& icon, const QString& tooltip, const char* objectName)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(SvgUtils::icon(icon, Theme::kThemeBlue));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tooltip);
    // The button has no text of its own, so the tooltip also serves screen readers.
    button->setAccessibleName(tooltip);
    m_layout->addWidget(button);
    return button;
}

void PageToolbar::addStretch()
{
    // Takes up the free width, which pushes whatever is added afterwards to the right end.
    m_layout->addStretch(1);
}

void PageToolbar::popUnder(QPushButton* button, QMenu* menu)
{
    // The style sheet's height covers the text area without padding: 40 plus 4 above and 4 below
    // gives the 48 of an entry.
    menu->setStyleSheet(QStringLiteral("QMenu { background: white; padding: 4px 0; }"
                                       "QMenu::item { min-height: 40px; padding: 4px 24px; }"
                                       "QMenu::item:selected { background: %1; color: %2; }")
                            .arg(Theme::kHoverGrey.name(), Theme::kTextPrimary.name()));
    menu->setMinimumWidth(button->width());
    // The point (0, height) is the button's lower left corner. popup returns at once, unlike exec,
    // so the caller goes on while the menu is open.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void PageToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The divider is the bottom pixel row, y = height - 1, and must come after the white fill,
    // which would cover it.
    painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::kDivider);
}
