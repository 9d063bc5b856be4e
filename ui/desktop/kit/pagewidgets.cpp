/*
 * Builds the small controls that pages share, already styled, and adjusts them later. Labels and
 * plain areas get their look from palettes and fonts, while menus, text buttons and scroll bars
 * use style sheets. Builders without a parent argument return an object that the caller must put
 * in a layout or otherwise own.
 */
#include "ui/desktop/kit/pagewidgets.h"

#include "ui/desktop/kit/svgutils.h"
#include "ui/desktop/kit/theme.h"
#include "ui/desktop/kit/tooltipdelay.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace PageWidgets {
void setBackground(QWidget* widget, const QColor& colour)
{
    // A plain child widget does not paint its Window colour by itself, so the palette alone would
    // show nothing.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

QWidget* divider(QWidget* parent, Qt::Orientation orientation, int thickness)
{
    return divider(parent, orientation, thickness, Theme::kDivider);
}

QWidget* divider(QWidget* parent, Qt::Orientation orientation, int thickness, const QColor& colour)
{
    auto* line = new QWidget(parent);
    setBackground(line, colour);
    // Only the thickness is fixed; the length is left to the layout around it.
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(thickness);
    else
        line->setFixedWidth(thickness);
    return line;
}

QLabel* label(const QString& text, const QColor& colour, int pixelSize)
{
    auto* l = new QLabel(text);
    // A font and a palette rather than a style sheet: the label measures its
    // text with the font it will draw in from the start, so that no layout
    // made before polishing cuts it.
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    return l;
}

QPushButton* textButton(const QString& objectName, const QColor& colour, int pixelSize)
{
    auto* button = new QPushButton;
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // name() yields #rrggbb, so any alpha in the colour is dropped.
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

QMenu* menu(QWidget* parent, const char* objectName, const QString& itemRule)
{
    auto* m = new QMenu(parent);
    m->setObjectName(QLatin1String(objectName));
    // itemRule lands inside the braces of QMenu::item, so it must be bare declarations. The three
    // strings go in with one arg() call, so a percent sign within itemRule is not taken for a
    // placeholder.
    m->setStyleSheet(QStringLiteral("QMenu { background: white; border: 1px solid %1; padding: 4px 0; }"
                                    "QMenu::item { %2 }"
                                    "QMenu::item:selected { background: %3; }")
                         .arg(Theme::kDivider.name(), itemRule, Theme::kHoverGrey.name()));
    return m;
}

QWidget* toolbar(QWidget* parent, const char* objectName)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(QLatin1String(objectName));
    bar->setFixedHeight(Theme::kPageToolbarHeight);
    setBackground(bar, Qt::white);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 0, 10, 0);
    layout->setSpacing(4);
    return bar;
}

QToolButton* dropDownButton(const char* objectName, const QString& accessibleName)
{
    auto* button = new QToolButton;
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(SvgUtils::icon(QStringLiteral("ic_arrow_down"), Theme::kThemeBlue));
    button->setIconSize(QSize(14, 14));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The arrow after the name, as drop-downs have it.
    button->setLayoutDirection(Qt::RightToLeft);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(accessibleName);
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; font-size: 14px; }").arg(Theme::kThemeBlue.name()));
    return button;
}

void setDropDownText(QToolButton* button, const QString& text)
{
    constexpr int kMaxTextWidth = 160;
    // The style sheet's font applies once the button is polished; measured earlier, the text could
    // be cut for the wrong font.
    button->ensurePolished();
    const QString shown = button->fontMetrics().elidedText(text, Qt::ElideMiddle, kMaxTextWidth);
    button->setText(shown);
    // A name that fits clears the tooltip, including one left by a longer name before it.
    button->setToolTip(shown == text ? QString() : text);
}

// The bar must already have a layout with optional in it. The watcher belongs to the bar and keeps
// a plain pointer, so optional must not be deleted while the bar still gets events.
void hideWhenNarrow(QWidget* bar, QWidget* optional)
{
    class Watcher : public QObject
    {
    public:
        Watcher(QWidget* bar, QWidget* optional)
            : QObject(bar)
            , m_optional(optional)
        {
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // LayoutRequest catches contents that change, such as a longer drop-down text, while
            // the bar's width stays the same.
            if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
                auto* bar = static_cast<QWidget*>(watched);
                QLayout* layout = bar->layout();
                // What the bar needs with the caption shown.
                int needed = layout->minimumSize().width();
                // A hidden widget is left out of the layout's minimum, so its width and one gap
                // are added back. Otherwise hiding it would seem to make room and the two states
                // would alternate. With 300 for the rest, a 60 wide caption and a spacing of 4,
                // needed is 364 in both states: a bar of 350 hides the caption, one of 364 shows
                // it.
                if (m_optional->isHidden())
                    needed += m_optional->minimumSizeHint().width() + layout->spacing();
                m_optional->setVisible(bar->width() >= needed);
            }
            // The event is only observed; the bar and its layout still have to handle it.
            return false;
        }

    private:
        QWidget* m_optional;
    };
    bar->installEventFilter(new Watcher(bar, optional));
}

QMenu* dropDownMenu(QWidget* parent, const char* objectName)
{
    return menu(parent, objectName,
        QStringLiteral("height: %1px; padding: 0 24px; font-size: 14px;").arg(Theme::kDropDownEntryHeight));
}

void popUnder(QWidget* button, QMenu* menu)
{
    // Set before popup(), which works out the menu's size and position.
    menu->setMinimumWidth(button->width());
    // popup() returns at once, so the choice reaches the caller through the menu's actions.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// The widgets have no parent yet; they get one when the caller adds this layout to a widget's
// layout.
QHBoxLayout* dialogHeader(const QString& title, const char* closeObjectName, QWidget* panel)
{
    auto* header = new QHBoxLayout;
    auto* titleLabel = new QLabel(title);
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(Theme::kDialogTitleFontPx);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    header->addWidget(titleLabel);
    header->addStretch(1);
    auto* closeButton = new QToolButton;
    closeButton->setObjectName(QLatin1String(closeObjectName));
    closeButton->setIcon(SvgUtils::icon(QStringLiteral("ic_close"), Theme::kTextSecondary));
    closeButton->setIconSize(QSize(16, 16));
    closeButton->setAutoRaise(true);
    closeButton->setCursor(Qt::PointingHandCursor);
    // Free functions have no tr(), so the translation context is named here.
    const QString closeText = QCoreApplication::translate("PageWidgets", "关闭");
    closeButton->setToolTip(closeText);
    closeButton->setAccessibleName(closeText);
    // close() goes through the panel's closeEvent, which may still refuse.
    QObject::connect(closeButton, &QToolButton::clicked, panel, &QWidget::close);
    header->addWidget(closeButton);
    return header;
}

void useThinScrollBar(QAbstractScrollArea* area)
{
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Once styled, the bar needs rules for its other parts too: zero height removes the arrows,
    // and transparent pages leave only the handle. The handle is 8 - 2 * 1 = 6 wide, so a radius
    // of 3 rounds its ends fully, and the minimum height keeps it large enough to grab in long
    // content.
    area->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: %1px; background: transparent; margin: 2px 0; }"
        "QScrollBar::handle:vertical { background: #C4C7D0; border-radius: 3px; min-height: 32px; "
        "margin: 0 1px; }"
        "QScrollBar::handle:vertical:hover { background: #9EA3B0; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                                                 .arg(kThinScrollBarWidth));
}

QScrollArea* transparentScrollArea(QWidget* content)
{
    auto* area = new QScrollArea;
    area->setWidget(content);
    // The content follows the viewport's width. With the horizontal bar off, whatever is wider at
    // its minimum is cut at the side.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setWidget() turns on the content's background fill, which would cover what lies behind. The
    // second selector reaches the content, a grandchild of the area by way of the viewport.
    area->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    return area;
}
}
