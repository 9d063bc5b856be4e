#include "server/auththrottle.h"

#include "platform/clock.h"

#include <algorithm>

AuthThrottle::AuthThrottle(const Clock& clock)
    : m_clock(clock)
{
}

int AuthThrottle::onFailure(const QHostAddress& address)
{
    const qint64 now = m_clock.nowMs();
    if (m_failures.size() >= kMaxAddresses)
        forgetOlderThan(now - kWindowMs);
    if (m_failures.size() >= kMaxAddresses)
        m_failures.erase(m_failures.begin());
    std::deque<qint64>& times = m_failures[address.toString()];
    while (!times.empty() && times.front() <= now - kWindowMs)
        times.pop_front();
    times.push_back(now);
    // Past the longest delay more failures change nothing: keep no more.
    if (int(times.size()) > kFreeFailures + kDelaySteps)
        times.pop_front();
    const int beyond = int(times.size()) - kFreeFailures;
    if (beyond <= 0)
        return 0;
    // 250 ms, 500 ms, 1 s, ... 8 s: shifts past the cap stay at the cap.
    return beyond >= kDelaySteps ? kMaxDelayMs : std::min(kMaxDelayMs, kFirstDelayMs << (beyond - 1));
}

void AuthThrottle::forgetOlderThan(qint64 cutoff)
{
    for (auto it = m_failures.begin(); it != m_failures.end();) {
        if (it->empty() || it->back() <= cutoff)
            it = m_failures.erase(it);
        else
            ++it;
    }
}
