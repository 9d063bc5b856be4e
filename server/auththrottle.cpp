#include "server/auththrottle.h"

#include "platform/clock.h"

#include <algorithm>

AuthThrottle::AuthThrottle(const Clock& clock)
    : m_clock(clock)
    // Past the longest delay more failures change nothing: keep no more.
    , m_failures(kWindowMs, kMaxAddresses, kFreeFailures + kDelaySteps)
{
}

int AuthThrottle::onFailure(const QHostAddress& address)
{
    const qint64 now = m_clock.nowMs();
    m_failures.add(address, now);
    const int beyond = m_failures.count(address, now) - kFreeFailures;
    if (beyond <= 0)
        return 0;
    // 250 ms, 500 ms, 1 s, ... 8 s: shifts past the cap stay at the cap.
    return beyond >= kDelaySteps ? kMaxDelayMs : std::min(kMaxDelayMs, kFirstDelayMs << (beyond - 1));
}
