#pragma once

#include <QHash>

class Clock;

// A share of attention per sender address (a token bucket each), so that
// one flooding host costs a lookup per datagram and cannot crowd out the
// others. The table is bounded: senders whose bucket has refilled carry
// nothing worth keeping and go first; when every place is taken by a busy
// sender, newcomers share one bucket.
class SenderRateLimit
{
public:
    struct Options
    {
        // Datagrams a sender may send at once, and after that per second.
        int burst = 20;
        int perSecond = 5;
        int maxSenders = 256;
    };

    SenderRateLimit(const Clock& clock, Options options);

    // Counts one datagram from the IPv4 address; false when the sender is
    // past its share and the datagram should be dropped unread.
    bool allow(quint32 ipv4);
    qsizetype senders() const { return m_buckets.size(); }

private:
    struct Bucket
    {
        qint64 milliTokens = 0;
        qint64 lastMs = 0;
    };

    qint64 refilled(const Bucket& bucket, qint64 now) const;
    bool take(Bucket& bucket, qint64 now);
    void forgetIdle(qint64 now);

    const Clock& m_clock;
    Options m_options;
    QHash<quint32, Bucket> m_buckets;
    Bucket m_newcomers;
};
