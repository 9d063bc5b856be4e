/*
 * Counts upwards from a first port: 8000 with 2 tried yields 8002, then 8003.
 */
#include "server/porttryrangeitem.h"

PortTryRangeItem::PortTryRangeItem(qint64 firstPort, qint64 triedCount)
    : m_firstPort(firstPort)
    , m_triedCount(triedCount)
{
}

qint64 PortTryRangeItem::getTryPort()
{
    return m_firstPort + m_triedCount++;
}
