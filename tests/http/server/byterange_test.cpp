/*
 * Runs ByteRange::parse over a table of header values and body sizes and compares the kind, first
 * byte and length that come back. A header that isn't one well-formed byte range yields the whole
 * body, while a well-formed one that selects no byte is unsatisfiable.
 */
#include "http/server/byterange.h"

#include <gtest/gtest.h>

namespace {
struct RangeCase
{
    const char* header;
    // The last row needs 64 bits: 5'000'000'000 - 4'294'967'296 leaves 705'032'704 bytes.
    qint64 size;
    ByteRange::Kind kind;
    qint64 first;
    // The end in a header is inclusive, so "bytes=10-19" gives 19 - 10 + 1 = 10.
    qint64 length;
};

using Kind = ByteRange::Kind;
// A browser continuing a download sends "bytes=N-"; the rest are what else
// clients send, and what a careless parser gets wrong.
const RangeCase kCases[] = {
    { "", 100, Kind::Whole, 0, 100 },
    { "bytes=0-", 100, Kind::Part, 0, 100 },
    { "bytes=40-", 100, Kind::Part, 40, 60 },
    { "bytes=10-19", 100, Kind::Part, 10, 10 },
    { "bytes=90-500", 100, Kind::Part, 90, 10 },
    { "bytes=-30", 100, Kind::Part, 70, 30 },
    { "bytes=-500", 100, Kind::Part, 0, 100 },
    { "bytes=100-", 100, Kind::Unsatisfiable, 0, 0 },
    { "bytes=-0", 100, Kind::Unsatisfiable, 0, 0 },
    { "bytes=0-", 0, Kind::Unsatisfiable, 0, 0 },
    { "bytes=20-10", 100, Kind::Whole, 0, 100 },
    { "bytes=0-1,5-6", 100, Kind::Whole, 0, 100 },
    { "items=0-1", 100, Kind::Whole, 0, 100 },
    { "bytes=a-b", 100, Kind::Whole, 0, 100 },
    { "bytes=-", 100, Kind::Whole, 0, 100 },
    { "bytes=+5-", 100, Kind::Whole, 0, 100 },
    { "bytes=99999999999999999999-", 100, Kind::Whole, 0, 100 },
    { "bytes=4294967296-", 5'000'000'000, Kind::Part, 4'294'967'296, 705'032'704 },
};
}

TEST(ByteRange, ReadsOneRangeAndServesEverythingElseWhole)
{
    for (const RangeCase& c : kCases) {
        const ByteRange range = ByteRange::parse(c.header, c.size);
        EXPECT_EQ(range.kind, c.kind) << c.header;
        EXPECT_EQ(range.first, c.first) << c.header;
        EXPECT_EQ(range.length, c.length) << c.header;
    }
}
