#include "tools/registry/addressratelimit.h"

#include "platform/clock.h"

AddressRateLimit::AddressRateLimit(const Clock& clock, int perMinute)
    : m_clock(clock)
    , m_perMinute(perMinute)
{
}

bool AddressRateLimit::admit(const QHostAddress& address)
{
    if (m_perMinute <= 0)
        return true;
    const qint64 now = m_clock.nowMs();
    if (m_admitted.size() >= kMaxAddresses && !m_admitted.contains(address)) {
        forgetOlderThan(now - kWindowMs);
        if (m_admitted.size() >= kMaxAddresses)
            m_admitted.erase(m_admitted.begin());
    }
    std::deque<qint64>& times = m_admitted[address];
    while (!times.empty() && times.front() <= now - kWindowMs)
        times.pop_front();
    if (int(times.size()) >= m_perMinute)
        return false;
    times.push_back(now);
    return true;
}

void AddressRateLimit::forgetOlderThan(qint64 cutoff)
{
    for (auto it = m_admitted.begin(); it != m_admitted.end();) {
        if (it->empty() || it->back() <= cutoff)
            it = m_admitted.erase(it);
        else
            ++it;
    }
}
