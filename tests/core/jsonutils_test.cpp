/*
 * Feeds tables of literal texts to JsonUtils and checks its nesting limit, its parsing, and the
 * cutting of a leading member out of an object's raw text. Unreadable input must come back as a
 * discarded value, not as an exception. The cut tests parse the two parts again and hold them
 * against a parse of the whole text, so the cut may not change what the text means.
 */
#include "core/jsonutils.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// One bracket pair per level, so nested(2) gives "[[1]]" and depth equals the number of open
// brackets.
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
    // The row of forty braces holds only while kMaxDepth is below 40. In the escaped quote row, a
    // scan that took \" for the end of the string would count the thousand braces after it.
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
        // The same flag serves both checks, so a row that is not refused must also be valid JSON.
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

TEST(JsonUtils, CutsTheLeadingMember)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool cut;
        // Rows that refuse the cut leave value and rest out; the loop moves on before reading
        // them.
        std::string value = {};
        std::string rest = {};
    };
    const Case cases[] = {
        { "list_first", R"({"context":{"nodeList":[{"a":"}]"}]},"nodeUuid":"u","pList":"p"})", true,
            R"({"nodeList":[{"a":"}]"}]})", R"({"nodeUuid":"u","pList":"p"})" },
        { "only_member", R"({"context":[1,2]})", true, "[1,2]", "{}" },
        { "spaces_around", " { \"context\" : \"a\\\"}\" , \"b\":1 } ", true, "\"a\\\"}\"", "{ \"b\":1 } " },
        { "bare_number", R"({"context":12.5e3,"b":1})", true, "12.5e3", R"({"b":1})" },
        { "bare_word_closing", R"({"context":true})", true, "true", "{}" },
        { "another_member_first", R"({"b":1,"context":{}})", false },
        { "escaped_key", R"({"cont\u0065xt":{},"b":1})", false },
        { "longer_key", R"({"contexts":{},"b":1})", false },
        { "comma_then_close", R"({"context":{},})", false },
        { "unclosed_value", R"({"context":{"a":[1})", false },
        { "unclosed_string", R"({"context":"abc)", false },
        { "no_colon", R"({"context" {}})", false },
        { "no_value", R"({"context":,"b":1})", false },
        { "not_an_object", R"(["context",1])", false },
        { "byte_order_mark_before_the_value", "{\"context\":\xEF\xBB\xBF{},\"b\":1}", false },
        { "empty", "", false },
    };
    for (const Case& c : cases) {
        const auto cut = JsonUtils::cutLeadingMember(c.text, "context");
        // Stops the test on a mismatch, since the lines below read through the optional.
        ASSERT_EQ(cut.has_value(), c.cut) << c.name;
        if (!cut)
            continue;
        EXPECT_EQ(cut->value, c.value) << c.name;
        EXPECT_EQ(cut->rest, c.rest) << c.name;
        // The two parts read as the whole does.
        auto whole = JsonUtils::parse(c.text);
        ASSERT_TRUE(whole.is_object()) << c.name;
        auto rest = JsonUtils::parse(cut->rest);
        rest["context"] = JsonUtils::parse(cut->value);
        // Compared before the loop, because rest[key] on a missing key would add it as null and
        // change the size.
        EXPECT_EQ(rest.size(), whole.size()) << c.name;
        for (const auto& [key, value] : whole.items())
            EXPECT_EQ(rest[key], value) << c.name << " " << key;
    }
}

// Text that is not JSON stays unreadable in one of the two parts.
TEST(JsonUtils, ACutOfTextThatIsNotJsonLeavesAPartUnreadable)
{
    for (const std::string text : { R"({"context":{"a":1]],"b":1})", R"({"context":{},"b":})",
             R"({"context":{} "b":1})", R"({"context":{},"b":1}x)", R"({"context":tru,"b":1})" }) {
        // Makes sure the row itself is unreadable; otherwise the check below would prove nothing.
        ASSERT_TRUE(JsonUtils::parse(text).is_discarded()) << text;
        const auto cut = JsonUtils::cutLeadingMember(text, "context");
        if (!cut)
            continue;
        // Refusing the cut is fine too. For a bare "tru" the value part may be the unreadable one,
        // for "b" without a value the rest.
        EXPECT_TRUE(JsonUtils::parse(cut->value).is_discarded() || !JsonUtils::parse(cut->rest).is_object())
            << text;
    }
}
