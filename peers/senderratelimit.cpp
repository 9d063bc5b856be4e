/*
 * Limits requests per IPv4 address with token buckets that refill as time passes. allow finds or
 * creates the sender's bucket and take spends one token from it.
 */
#include "peers/senderratelimit.h"

#include "platform/clock.h"

#include <algorithm>

namespace {
constexpr qint64 kMilli = 1000;
}

SenderRateLimit::SenderRateLimit(const Clock& clock, Options options)
    : m_clock(clock)
    , m_options(options)
{
    m_newcomers = { qint64(m_options.burst) * kMilli, m_clock.nowMs() };
}

// Counts in thousandths of a token, so perSecond is also the gain per millisecond. With burst 10
// and perSecond 5, 200 ms bring 1000, which is one request, and the bucket stops at 10000.
qint64 SenderRateLimit::refilled(const Bucket& bucket, qint64 now) const
{
    const qint64 full = qint64(m_options.burst) * kMilli;
    // Clamped first, so that a long silence (or a clock set back) neither
    // overflows nor drains the bucket.
    const qint64 elapsed = std::clamp<qint64>(now - bucket.lastMs, 0, full);
    return std::min(full, bucket.milliTokens + elapsed * m_options.perSecond);
}

bool SenderRateLimit::take(Bucket& bucket, qint64 now)
{
    bucket.milliTokens = refilled(bucket, now);
    bucket.lastMs = now;
    if (bucket.milliTokens < kMilli)
        return false;
    bucket.milliTokens -= kMilli;
    return true;
}

void SenderRateLimit::forgetIdle(qint64 now)
{
    const qint64 full = qint64(m_options.burst) * kMilli;
    // A full bucket equals a new one, so dropping it changes nothing for its sender.
    m_buckets.removeIf([&](const auto& it) { return refilled(it.value(), now) >= full; });
}

bool SenderRateLimit::allow(quint32 ipv4)
{
    const qint64 now = m_clock.nowMs();
    auto it = m_buckets.find(ipv4);
    if (it == m_buckets.end()) {
        if (m_buckets.size() >= m_options.maxSenders)
            forgetIdle(now);
        // If the table is still full, unknown senders share one bucket, which bounds the memory
        // while known senders keep their own.
        if (m_buckets.size() >= m_options.maxSenders)
            return take(m_newcomers, now);
        it = m_buckets.insert(ipv4, { qint64(m_options.burst) * kMilli, now });
    }
    return take(*it, now);
}
