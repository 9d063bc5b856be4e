/*
 * The first cancel sets the shared flag, then calls the current listener; a listener set after
 * that is stored but never called.
 */
#include "http/client/canceltoken.h"

CancelToken::CancelToken()
    : m_state(std::make_shared<State>())
{
}

void CancelToken::cancel()
{
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    if (m_state->listener)
        m_state->listener();
}

bool CancelToken::isCancelled() const
{
    return m_state->cancelled;
}

void CancelToken::setListener(std::function<void()> listener)
{
    m_state->listener = std::move(listener);
}
