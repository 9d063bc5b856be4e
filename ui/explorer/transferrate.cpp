#include "ui/explorer/transferrate.h"

#include <algorithm>
#include <cmath>

TransferRate::TransferRate(qint64 startMs)
    : m_lastMoveMs(startMs)
{
    m_samples.push_back({ startMs, 0 });
}

void TransferRate::sample(qint64 nowMs, qint64 bytes)
{
    if (nowMs < m_samples.back().ms)
        return;
    if (bytes != m_samples.back().bytes)
        m_lastMoveMs = nowMs;
    if (nowMs == m_samples.back().ms) {
        m_samples.back().bytes = bytes;
        return;
    }
    m_samples.push_back({ nowMs, bytes });
    // The oldest sample kept is the last one at or beyond the window's
    // start, so the average always spans the whole window once it can.
    while (m_samples.size() > 2 && nowMs - m_samples[1].ms >= kWindowMs)
        m_samples.pop_front();
}

bool TransferRate::stalled(qint64 nowMs) const
{
    return std::max(nowMs, m_samples.back().ms) - m_lastMoveMs >= kStallMs;
}

std::optional<double> TransferRate::bytesPerSecond() const
{
    const Sample& first = m_samples.front();
    const Sample& last = m_samples.back();
    if (last.ms <= first.ms)
        return std::nullopt;
    // A count that went back (the peer started over) is no negative speed.
    return std::max<qint64>(0, last.bytes - first.bytes) * 1000.0 / double(last.ms - first.ms);
}

std::optional<qint64> TransferRate::secondsLeft(qint64 remainingBytes) const
{
    const std::optional<double> speed = bytesPerSecond();
    if (!speed || *speed <= 0 || remainingBytes < 0)
        return std::nullopt;
    return qint64(std::ceil(double(remainingBytes) / *speed));
}
