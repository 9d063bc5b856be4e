#pragma once

#include <QColor>
#include <QString>

class QAbstractScrollArea;
class QScrollArea;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;

// The small controls the pages are made of, alike on every page.
namespace PageWidgets {
void setBackground(QWidget* widget, const QColor& colour);
// A line between two areas.
QWidget* divider(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal, int thickness = 1);
QWidget* divider(QWidget* parent, Qt::Orientation orientation, int thickness, const QColor& colour);
QLabel* label(const QString& text, const QColor& colour, int pixelSize);
// Text that acts as a link: coloured, underlined under the pointer.
QPushButton* textButton(const QString& objectName, const QColor& colour, int pixelSize = 14);
// One of our icons in the theme blue; text is its accessible name and
// its tooltip, shown once the pointer has rested on it for a second.
QToolButton* iconButton(const QString& icon, const QString& text, const char* objectName, int size = 20);
// A white pop-up menu; itemRule: the style of its entries.
QMenu* menu(QWidget* parent, const char* objectName, const QString& itemRule);
// The white bar above a page's explorer; its layout is a QHBoxLayout.
QWidget* toolbar(QWidget* parent, const char* objectName);
// A storage-space drop-down: the name in theme blue with an arrow after it.
QToolButton* dropDownButton(const char* objectName, const QString& accessibleName);
// Shows a space's name on the drop-down, cut in the middle past a width so
// that the bar keeps room for its buttons; the whole name as its tooltip.
void setDropDownText(QToolButton* button, const QString& text);
// Hides optional (a caption, say) while bar is too narrow for all it holds,
// and shows it again once there is room.
void hideWhenNarrow(QWidget* bar, QWidget* optional);
// The entries of a storage-space drop-down, 48 high.
QMenu* dropDownMenu(QWidget* parent, const char* objectName);
// Opens the menu under the button, at least as wide as it.
void popUnder(QWidget* button, QMenu* menu);
// A panel's header: its bold title, then a close icon that closes panel.
QHBoxLayout* dialogHeader(const QString& title, const char* closeObjectName, QWidget* panel);
// A thin vertical scroll bar without arrows, shown only when needed.
constexpr int kThinScrollBarWidth = 8;
void useThinScrollBar(QAbstractScrollArea* area);
// A frameless area that scrolls content up and down over whatever is behind
// it (a card's colour shows through).
QScrollArea* transparentScrollArea(QWidget* content);
}
