/*
 * Counts how many calls the limiter lets through for each sender on a fake clock, so that refills
 * follow exactly from elapsed time and rate.
 */
#include "peers/senderratelimit.h"

#include "tests/support/testutils.h"

namespace {
int allowed(SenderRateLimit& limit, quint32 sender, int tries)
{
    int n = 0;
    for (int i = 0; i < tries; ++i)
        n += limit.allow(sender);
    return n;
}
}

TEST(SenderRateLimit, EachSenderHasItsShareAndTheTableStaysBounded)
{
    FakeClock clock;
    SenderRateLimit limit(clock, { /*burst=*/4, /*perSecond=*/2, /*maxSenders=*/3 });

    EXPECT_EQ(allowed(limit, 1, 10), 4) << "a burst, then nothing";
    EXPECT_EQ(allowed(limit, 2, 1), 1) << "another sender is not charged for the first";
    // Sender 1 has an empty bucket; 500 ms at 2 a second gives back 2 * 0.5 = 1 call.
    clock.advance(500);
    EXPECT_EQ(allowed(limit, 1, 10), 1) << "two a second";
    clock.advance(60'000);
    EXPECT_EQ(allowed(limit, 1, 10), 4) << "a long silence refills to the burst, no more";

    // Three busy senders fill the table; newcomers then share one bucket
    // instead of growing it.
    EXPECT_EQ(allowed(limit, 3, 1), 1);
    EXPECT_EQ(allowed(limit, 2, 1), 1);
    EXPECT_EQ(limit.senders(), 3);
    // Ten ids, one call each, at the same instant: with separate buckets each would pass, and the
    // check on 200 would too.
    for (quint32 spoofed = 100; spoofed < 110; ++spoofed)
        limit.allow(spoofed);
    EXPECT_EQ(limit.senders(), 3);
    EXPECT_FALSE(limit.allow(200)) << "the newcomers' share is spent";
    EXPECT_TRUE(limit.allow(3)) << "a sender with a place keeps its own share";

    // Senders whose bucket has refilled make room.
    clock.advance(2000);
    // 2000 ms at 2 a second restores 4, a full burst, so senders 1, 2 and 3 give up their places
    // and 200 is the one entry left.
    EXPECT_TRUE(limit.allow(200));
    EXPECT_EQ(limit.senders(), 1);
}
