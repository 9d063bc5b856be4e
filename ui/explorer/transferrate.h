#pragma once

#include <QtGlobal>

#include <deque>
#include <optional>

// The speed of one running transfer: a moving average over the last few
// seconds of the byte counts it is sampled with, and the time left at that
// speed. Times come from the caller's clock.
class TransferRate
{
public:
    // Long enough to smooth a bursty peer, short enough to follow a change
    // of speed within a few refreshes.
    static constexpr qint64 kWindowMs = 5000;

    // The transfer had 0 bytes at startMs: the first sample already gives
    // the average since the start.
    explicit TransferRate(qint64 startMs);

    // Past this long without a byte moving a transfer shows no speed.
    static constexpr qint64 kStallMs = 3000;

    void sample(qint64 nowMs, qint64 bytes);
    // No byte moved for kStallMs up to nowMs (the last sample's time when
    // later).
    bool stalled(qint64 nowMs) const;
    // Bytes per second over the window; none before any time has passed.
    std::optional<double> bytesPerSecond() const;
    // Whole seconds, rounded up, to move the remaining bytes at the current
    // speed; none without a speed above 0 or with nothing known to remain.
    std::optional<qint64> secondsLeft(qint64 remainingBytes) const;

private:
    struct Sample
    {
        qint64 ms;
        qint64 bytes;
    };
    std::deque<Sample> m_samples;
    qint64 m_lastMoveMs;
};
