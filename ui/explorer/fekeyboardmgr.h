#pragma once

#include <Qt>

#include <functional>

class QKeyEvent;

// Which modifier keys are down, and Ctrl+C / Ctrl+V turned into callbacks.
class FEKeyBoardMgr
{
public:
    FEKeyBoardMgr(std::function<void()> onCopy, std::function<void()> onPaste);

    // Key presses and releases of the explorer view.
    void onKey(const QKeyEvent& event);
    // The modifiers an input event carried: a release that went to another
    // window is not missed.
    void syncModifiers(Qt::KeyboardModifiers modifiers);

    bool ctrlHeld() const { return m_ctrl; }
    bool shiftHeld() const { return m_shift; }

private:
    std::function<void()> m_onCopy;
    std::function<void()> m_onPaste;
    bool m_ctrl = false;
    bool m_shift = false;
};
