#pragma once

#include "server/addresswindow.h"

class Clock;

// Admits at most a number of requests from one address in any minute, so
// that one client cannot fill the registry's disk with reports or node
// records.
class AddressRateLimit
{
public:
    static constexpr qint64 kWindowMs = 60'000;
    static constexpr int kMaxAddresses = 4096;

    // perMinute 0: every request is admitted.
    AddressRateLimit(const Clock& clock, int perMinute);

    // Counts the request when it is admitted. Refused ones do not count, so
    // a client that keeps sending still gets its share each minute.
    bool admit(const QHostAddress& address);

private:
    const Clock& m_clock;
    int m_perMinute;
    AddressWindow m_admitted;
};
