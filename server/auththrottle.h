#pragma once

#include "server/addresswindow.h"

class Clock;

// Slows down an address that keeps sending wrong tokens or passwords, so a
// node password cannot be guessed at network speed (about 1,600 guesses a
// second without it). Only failures wait; a correct token never does.
class AuthThrottle
{
public:
    explicit AuthThrottle(const Clock& clock);

    // Records a failure from the address; answers how long its answer is
    // held back: nothing for the first kFreeFailures in a minute, then a
    // delay that doubles with every further failure, up to kMaxDelayMs.
    int onFailure(const QHostAddress& address);

    static constexpr int kFreeFailures = 10;
    static constexpr qint64 kWindowMs = 60'000;
    static constexpr int kFirstDelayMs = 250;
    static constexpr int kMaxDelayMs = 8'000;
    // Doublings from the first delay to the longest: 250 ms … 8 s.
    static constexpr int kDelaySteps = 6;
    // Addresses remembered at once; a flood of new addresses forgets the
    // quiet ones first, so memory stays bounded.
    static constexpr int kMaxAddresses = 4096;

private:
    const Clock& m_clock;
    AddressWindow m_failures;
};
