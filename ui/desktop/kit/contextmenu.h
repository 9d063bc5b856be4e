#pragma once

#include "ui/desktop/kit/modallayer.h"

#include <QIcon>
#include <QPointer>

#include <functional>

class QPropertyAnimation;
class QPushButton;
class RoundCornerContainer;

struct ContextMenuEntry
{
    QString text;
    QIcon icon;
    std::function<void()> onTap;
};

// A floating menu over the window at a pointer position. Choosing an entry
// closes the menu and runs the entry; so do a click outside and Escape
// without running anything. The caller may close it at any time.
class ContextMenu : public ModalLayer
{
    Q_OBJECT

public:
    // globalPosition: where the pointer was, in screen coordinates.
    ContextMenu(QWidget* context, QPoint globalPosition, QList<ContextMenuEntry> entries);

    // Where the menu lies in a window of windowSize when opened at
    // positionInWindow; measuredHeights holds each entry's height, -1 while
    // not yet measured. Kept whole inside the window where it fits.
    static QRect place(QPoint positionInWindow, QSize windowSize, const QList<int>& measuredHeights);

protected:
    QRect contentGeometry(QSize layerSize) const override;
    QColor dimColor() const override;
    void outsideClicked() override;
    void escapePressed() override;
    QWidget* initialFocus() const override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void entryMeasured(int index, int height);

    QPoint m_position;
    QList<ContextMenuEntry> m_entries;
    QList<int> m_heights;
    QList<QPushButton*> m_buttons;
    RoundCornerContainer* m_card;
    QPropertyAnimation* m_move;
};
