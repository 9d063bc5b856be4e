#include "ui/explorer/fekeyboardmgr.h"

#include <QKeyEvent>

FEKeyBoardMgr::FEKeyBoardMgr(std::function<void(Action)> onAction)
    : m_onAction(std::move(onAction))
{
}

std::optional<FEKeyBoardMgr::Action> FEKeyBoardMgr::actionFor(const QKeyEvent& event)
{
    // A table rather than QKeySequence's standard keys, which need the GUI
    // platform's theme; Qt reports macOS's Command as Control, so Cmd+C
    // copies there. Going back is Alt+Left and Backspace on every desktop.
    const std::pair<QKeyCombination, Action> keys[] = {
        { Qt::CTRL | Qt::Key_C, Action::Copy },
        { Qt::CTRL | Qt::Key_V, Action::Paste },
        { Qt::CTRL | Qt::Key_A, Action::SelectAll },
        { Qt::Key_F2, Action::Rename },
        { Qt::Key_Delete, Action::Delete },
        { Qt::Key_Return, Action::Open },
        { Qt::Key_Enter, Action::Open },
        { Qt::Key_Backspace, Action::GoUp },
        { Qt::ALT | Qt::Key_Left, Action::GoUp },
    };
    const QKeyCombination pressed(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key()));
    for (const auto& [key, action] : keys) {
        if (pressed == key)
            return action;
    }
    return std::nullopt;
}

bool FEKeyBoardMgr::onKey(const QKeyEvent& event)
{
    const bool down = event.type() == QEvent::KeyPress;
    if (!down && event.type() != QEvent::KeyRelease)
        return false;
    // Qt reports Command as Control on macOS and Control as Control
    // elsewhere, so Linux users get Ctrl-click and Ctrl+C/V too, instead of
    // no modifier at all as on a platform where only the Windows and macOS
    // keys were known.
    switch (event.key()) {
    case Qt::Key_Control:
        m_ctrl = down;
        return false;
    case Qt::Key_Shift:
        m_shift = down;
        return false;
    default:
        break;
    }
    syncModifiers(event.modifiers());
    if (!down)
        return false;
    const std::optional<Action> action = actionFor(event);
    if (action && m_onAction)
        m_onAction(*action);
    return action.has_value();
}

bool FEKeyBoardMgr::onMouseButton(Qt::MouseButton button)
{
    if (button != Qt::BackButton)
        return false;
    if (m_onAction)
        m_onAction(Action::GoUp);
    return true;
}

void FEKeyBoardMgr::syncModifiers(Qt::KeyboardModifiers modifiers)
{
    m_ctrl = modifiers.testFlag(Qt::ControlModifier);
    m_shift = modifiers.testFlag(Qt::ShiftModifier);
}
