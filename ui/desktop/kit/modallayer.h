#pragma once

#include "ui/desktop/kit/windowlayer.h"

#include <QPointer>

// A dimmed layer over the whole window that holds its content (a dialog's
// box, a menu) and keeps the window beneath from reacting: it takes every
// pointer event and keeps keyboard focus among its own widgets while shown.
class ModalLayer : public WindowLayer
{
    Q_OBJECT

public:
    explicit ModalLayer(QWidget* context, Level level = Dialog);

    // Shows the layer on top and moves the keyboard focus into it.
    void open();

protected:
    // The box whose area is "inside"; a press anywhere else is outside.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    // Where the content sits in a layer of the given size: centred, at its
    // size hint, by default.
    virtual QRect contentGeometry(QSize layerSize) const;
    void placeContent();

    virtual QColor dimColor() const;
    virtual void outsideClicked() { }
    virtual void escapePressed() { }
    // Receives the focus on open; the layer itself when none.
    virtual QWidget* initialFocus() const;

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_focusBefore;
};
