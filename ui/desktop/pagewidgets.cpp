/*
 * Makes ready-styled labels, buttons and menus so that pages share one look. The label and button
 * functions return widgets without a parent: the caller owns them until a layout or a parent takes
 * them. menu takes its parent as an argument, and setBackground changes a widget that exists
 * already.
 */
#include "ui/desktop/pagewidgets.h"

#include "ui/desktop/svgutils.h"
#include "ui/desktop/theme.h"
#include "ui/desktop/tooltipdelay.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace PageWidgets {
void setBackground(QWidget* widget, const QColor& colour)
{
    // Without this Qt would not paint the Window colour behind a plain child widget, and the
    // palette change would not show.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

QLabel* label(const QString& text, const QColor& colour, int pixelSize)
{
    auto* l = new QLabel(text);
    // colour.name() yields #RRGGBB without alpha, so a translucent colour comes out opaque.
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(colour.name()).arg(pixelSize));
    return l;
}

QPushButton* textButton(const QString& objectName, const QColor& colour, int pixelSize)
{
    auto* button = new QPushButton;
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 4px; font-size: %2px; }"
                       "QPushButton:hover { text-decoration: underline; }")
            .arg(colour.name())
            .arg(pixelSize));
    return button;
}

QToolButton* iconButton(const QString& icon, const QString& text, const char* objectName, int size)
{
    auto* button = new QToolButton;
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(SvgUtils::icon(icon, Theme::kThemeBlue));
    button->setIconSize(QSize(size, size));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(text);
    button->setAccessibleName(text);
    ToolTipDelay::install(button);
    return button;
}

// itemRule is a run of bare declarations, such as "padding: 4px 24px;", placed between the braces
// of QMenu::item. The three values are filled in by one arg call, so a percent sign inside
// itemRule is not taken for a placeholder.
QMenu* menu(QWidget* parent, const char* objectName, const QString& itemRule)
{
    auto* m = new QMenu(parent);
    m->setObjectName(QLatin1String(objectName));
    m->setStyleSheet(QStringLiteral("QMenu { background: white; border: 1px solid %1; padding: 4px 0; }"
                                    "QMenu::item { %2 }"
                                    "QMenu::item:selected { background: %3; }")
                         .arg(Theme::kDivider.name(), itemRule, Theme::kHoverGrey.name()));
    return m;
}
}
