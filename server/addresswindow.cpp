/*
 * Counts events per address in a sliding time window. count() and add() both go through recent(),
 * which makes room, drops expired times and returns the address's queue, oldest first; callers
 * must therefore pass times that do not run backwards.
 */
#include "server/addresswindow.h"

AddressWindow::AddressWindow(qint64 windowMs, int maxAddresses, int keepPerAddress)
    : m_windowMs(windowMs)
    , m_maxAddresses(maxAddresses)
    , m_keepPerAddress(keepPerAddress)
{
}

std::deque<qint64>& AddressWindow::recent(const QHostAddress& address, qint64 now)
{
    const qint64 cutoff = now - m_windowMs;
    if (m_times.size() >= m_maxAddresses && !m_times.contains(address)) {
        m_times.removeIf(
            [cutoff](const auto& it) { return it.value().empty() || it.value().back() <= cutoff; });
        // With every address still active an arbitrary one goes, as QHash keeps no order.
        if (m_times.size() >= m_maxAddresses)
            m_times.erase(m_times.begin());
    }
    std::deque<qint64>& times = m_times[address];
    // With a window of 1000, a time of 4000 is already out at 5000.
    while (!times.empty() && times.front() <= cutoff)
        times.pop_front();
    return times;
}

int AddressWindow::count(const QHostAddress& address, qint64 now)
{
    return int(recent(address, now).size());
}

void AddressWindow::add(const QHostAddress& address, qint64 now)
{
    std::deque<qint64>& times = recent(address, now);
    times.push_back(now);
    if (int(times.size()) > m_keepPerAddress)
        times.pop_front();
}
