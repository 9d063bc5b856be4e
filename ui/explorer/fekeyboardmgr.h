#pragma once

#include <Qt>

#include <functional>
#include <optional>

class QKeyEvent;

// Which modifier keys are down, and the explorer's keys and mouse buttons
// turned into actions.
class FEKeyBoardMgr
{
public:
    enum class Action { Copy, Paste, SelectAll, Rename, Delete, Open, GoUp };

    explicit FEKeyBoardMgr(std::function<void(Action)> onAction);

    // Key presses and releases of the explorer view; true when the press
    // was one of the explorer's keys, which the view then leaves alone.
    bool onKey(const QKeyEvent& event);
    // A mouse button pressed over the view; true when it was the explorer's.
    bool onMouseButton(Qt::MouseButton button);
    // The modifiers an input event carried: a release that went to another
    // window is not missed.
    void syncModifiers(Qt::KeyboardModifiers modifiers);

    bool ctrlHeld() const { return m_ctrl; }
    bool shiftHeld() const { return m_shift; }

private:
    // What a key press does in the explorer; none for other keys.
    static std::optional<Action> actionFor(const QKeyEvent& event);

    std::function<void(Action)> m_onAction;
    bool m_ctrl = false;
    bool m_shift = false;
};
