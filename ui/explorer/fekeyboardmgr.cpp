#include "ui/explorer/fekeyboardmgr.h"

#include "core/logutils.h"

#include <QKeyEvent>

FEKeyBoardMgr::FEKeyBoardMgr(std::function<void()> onCopy, std::function<void()> onPaste)
    : m_onCopy(std::move(onCopy))
    , m_onPaste(std::move(onPaste))
{
}

void FEKeyBoardMgr::onKey(const QKeyEvent& event)
{
    const bool down = event.type() == QEvent::KeyPress;
    if (!down && event.type() != QEvent::KeyRelease)
        return;
    // Qt reports Command as Control on macOS and Control as Control
    // elsewhere, so Linux users get Ctrl-click and Ctrl+C/V too, instead of
    // no modifier at all as on a platform where only the Windows and macOS
    // keys were known.
    switch (event.key()) {
    case Qt::Key_Control:
        m_ctrl = down;
        return;
    case Qt::Key_Shift:
        m_shift = down;
        return;
    default:
        break;
    }
    syncModifiers(event.modifiers());
    if (!down)
        return;
    if (event.key() == Qt::Key_C && m_ctrl) {
        if (m_onCopy)
            m_onCopy();
    } else if (event.key() == Qt::Key_V && m_ctrl) {
        LogUtils::d(QStringLiteral("call paste"));
        if (m_onPaste)
            m_onPaste();
    }
}

void FEKeyBoardMgr::syncModifiers(Qt::KeyboardModifiers modifiers)
{
    m_ctrl = modifiers.testFlag(Qt::ControlModifier);
    m_shift = modifiers.testFlag(Qt::ShiftModifier);
}
