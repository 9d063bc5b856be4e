/*
 * Reads JSON text in two ways: parse() measures the nesting with a flat scan before a tree is
 * built, and cutLeadingMember() splits an object after its first member without parsing it. The
 * cut moves an offset through the text, each helper taking a position and returning the next, with
 * kNone for text that ends too early.
 */
#include "core/jsonutils.h"

#include <cstring>

namespace JsonUtils {
namespace {
    constexpr size_t kNone = std::string_view::npos;

    bool isSpace(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    size_t skipSpace(std::string_view text, size_t at)
    {
        while (at < text.size() && isSpace(text[at]))
            ++at;
        return at;
    }

    // Just past the string whose quote is at `at`.
    size_t stringEnd(std::string_view text, size_t at)
    {
        for (++at; at < text.size(); ++at) {
            // The character after a backslash is skipped, so in "a\"b" the inner quote does not
            // end the string.
            if (text[at] == '\\')
                ++at;
            else if (text[at] == '"')
                return at + 1;
        }
        return kNone;
    }

    // Just past the value that starts at `at`, by brackets and strings.
    size_t valueEnd(std::string_view text, size_t at)
    {
        // Counts open brackets but not their kind: "[1}" passes as closed here and is left for the
        // parser to refuse.
        int depth = 0;
        while (at < text.size()) {
            const char c = text[at];
            if (c == '"') {
                // At depth 0 the string is the whole value; inside brackets it is jumped over, so
                // brackets within it do not count.
                at = stringEnd(text, at);
                if (at == kNone || depth == 0)
                    return at;
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                // A bare word or number ends at its object's close.
                if (depth == 0)
                    return at;
                if (--depth == 0)
                    return at + 1;
            } else if (depth == 0 && (c == ',' || isSpace(c))) {
                return at;
            }
            ++at;
        }
        // A bare number may run to the end of the text, but an open bracket there means the value
        // was cut short.
        return depth == 0 ? at : kNone;
    }
}
bool nestsDeeperThan(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // The limit itself is allowed: with maxDepth 2, "[[1]]" passes and "[[[" stops at the
            // third bracket.
            if (++depth > maxDepth)
                return true;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

nlohmann::ordered_json parse(std::string_view text, int maxDepth)
{
    if (nestsDeeperThan(text, maxDepth))
        return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    // The last argument turns exceptions off, so bad input comes back as a discarded value.
    return nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
}

std::optional<LeadingMember> cutLeadingMember(std::string_view text, std::string_view key)
{
    size_t at = skipSpace(text, 0);
    if (at >= text.size() || text[at] != '{')
        return std::nullopt;
    at = skipSpace(text, at + 1);
    // The length test comes first and keeps the indexing after it inside the text; the 2 stands
    // for the key's quotes.
    if (text.size() - at < key.size() + 2 || text[at] != '"' || text.substr(at + 1, key.size()) != key
        || text[at + 1 + key.size()] != '"')
        return std::nullopt;
    at = skipSpace(text, at + key.size() + 2);
    if (at >= text.size() || text[at] != ':')
        return std::nullopt;
    // The zero byte needs its own test below, because strchr would find it as the end of its list.
    const size_t valueStart = skipSpace(text, at + 1);
    // Read alone, a value may not start as no value can: the parser would
    // pass over a byte-order mark at the start of its text.
    if (valueStart >= text.size() || text[valueStart] == '\0'
        || !std::strchr("{[\"-0123456789tfn", text[valueStart]))
        return std::nullopt;
    const size_t end = valueEnd(text, valueStart);
    if (end == kNone || end == valueStart)
        return std::nullopt;
    at = skipSpace(text, end);
    if (at >= text.size())
        return std::nullopt;
    // {"k":1,"m":2} gives the value 1 and the rest {"m":2}; {"k":1} gives the rest {}. The value
    // is a view, so the caller's text must outlive it, while the rest is a copy.
    LeadingMember cut { text.substr(valueStart, end - valueStart), {} };
    if (text[at] == '}') {
        cut.rest = "{" + std::string(text.substr(at));
    } else if (text[at] == ',') {
        // "{"k":1,}" must not turn into "{}".
        const size_t next = skipSpace(text, at + 1);
        if (next >= text.size() || text[next] != '"')
            return std::nullopt;
        cut.rest = "{" + std::string(text.substr(at + 1));
    } else {
        return std::nullopt;
    }
    return cut;
}
}
