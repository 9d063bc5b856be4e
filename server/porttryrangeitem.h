#pragma once

#include <QtGlobal>

// One range of candidate ports, handed out one after the other.
class PortTryRangeItem
{
public:
    PortTryRangeItem(qint64 firstPort, qint64 triedCount);

    // First port + tried count; then counts that port as tried.
    qint64 getTryPort();
    qint64 firstPort() const { return m_firstPort; }
    qint64 triedCount() const { return m_triedCount; }

private:
    qint64 m_firstPort;
    qint64 m_triedCount;
};
