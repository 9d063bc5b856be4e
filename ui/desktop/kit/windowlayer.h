#pragma once

#include <QWidget>

// A widget that covers its whole top-level window and stays above the
// window's ordinary content. Layers stack by level (dialogs below the
// loading overlay, toasts above everything); within a level the newest is
// on top.
class WindowLayer : public QWidget
{
    Q_OBJECT

public:
    enum Level { Dialog = 1, Loading = 2, Toast = 3 };

    WindowLayer(QWidget* context, Level level);

    Level level() const { return m_level; }

    // The layer of this type on context's window, if there is one yet.
    template <typename Layer> static Layer* find(QWidget* context)
    {
        return context->window()->findChild<Layer*>(QString(), Qt::FindDirectChildrenOnly);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Puts the window's layers above its content, in order of level.
    static void restack(QWidget* window);

    Level m_level;
};
