#pragma once

#include <QHash>
#include <QHostAddress>

#include <deque>

// What each address did in the last window of time (failed logins,
// requests), for limits per address. Bounded twice: an address keeps at
// most `keepPerAddress` times, and past `maxAddresses` the quiet addresses
// are forgotten first, so a flood from many addresses cannot grow it.
class AddressWindow
{
public:
    AddressWindow(qint64 windowMs, int maxAddresses, int keepPerAddress);

    // Times of the address within the window ending `now`.
    int count(const QHostAddress& address, qint64 now);
    void add(const QHostAddress& address, qint64 now);

private:
    std::deque<qint64>& recent(const QHostAddress& address, qint64 now);

    qint64 m_windowMs;
    int m_maxAddresses;
    int m_keepPerAddress;
    QHash<QHostAddress, std::deque<qint64>> m_times;
};
