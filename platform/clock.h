#pragma once

#include <QDateTime>

// Wall-clock time, a seam for code whose behaviour depends on elapsed time.
class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds since 1970-01-01 UTC.
    virtual qint64 nowMs() const = 0;
};

class SystemClock : public Clock
{
public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
};
