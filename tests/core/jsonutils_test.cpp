#include "core/jsonutils.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string nested(int depth, const std::string& inner = "1")
{
    return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}
}

TEST(JsonUtils, NestingBound)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool refused;
    };
    const Case cases[] = {
        { "at_the_bound", nested(JsonUtils::kMaxDepth), false },
        { "one_deeper", nested(JsonUtils::kMaxDepth + 1), true },
        { "objects_count_too", std::string(40, '{') + std::string(40, '}'), true },
        { "brackets_in_strings_do_not_count", "{\"a\":\"" + std::string(1000, '[') + "\"}", false },
        { "escaped_quote_keeps_the_string_open", "[\"\\\"" + std::string(1000, '{') + "\"]", false },
        { "a_peer_s_hundred_thousand_levels", nested(100'000), true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonUtils::nestsDeeperThan(c.text), c.refused) << c.name;
        EXPECT_EQ(JsonUtils::parse(c.text).is_discarded(), c.refused) << c.name;
    }
}

TEST(JsonUtils, ParsesOrDiscardsWithoutThrowing)
{
    EXPECT_EQ(
        JsonUtils::parse(R"({"code":200,"data":{"nodeList":[{"a":1}]}})")["data"]["nodeList"][0]["a"], 1);
    EXPECT_TRUE(JsonUtils::parse("not json").is_discarded());
    EXPECT_TRUE(JsonUtils::parse("").is_discarded());
    // Keys keep the order they were written in.
    EXPECT_EQ(JsonUtils::parse(R"({"b":1,"a":2})").dump(), R"({"b":1,"a":2})");
}
