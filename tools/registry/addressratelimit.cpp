/*
 * Decides whether an address may send another request: admit compares its count in the current
 * window with the limit and records the request only when it is let through.
 */
#include "tools/registry/addressratelimit.h"

#include "platform/clock.h"

#include <algorithm>

AddressRateLimit::AddressRateLimit(const Clock& clock, int perMinute)
    : m_clock(clock)
    , m_perMinute(perMinute)
    , m_admitted(kWindowMs, kMaxAddresses, std::max(perMinute, 1))
{
}

bool AddressRateLimit::admit(const QHostAddress& address)
{
    if (m_perMinute <= 0)
        return true;
    const qint64 now = m_clock.nowMs();
    if (m_admitted.count(address, now) >= m_perMinute)
        return false;
    m_admitted.add(address, now);
    return true;
}
