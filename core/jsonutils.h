#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

// Reading JSON that comes from outside the process: request bodies, peers'
// answers, files on disk. Every such read goes through here.
namespace JsonUtils {
// Our documents nest four levels at most (an envelope holding a node list
// of records). Copying, printing or comparing a value recurses once per
// level, so a peer's 100,000 nested brackets would exhaust the stack; such
// a text is refused before any tree is built.
inline constexpr int kMaxDepth = 32;

// True when arrays and objects in `text` nest deeper than `maxDepth`.
// Brackets inside strings do not count. Linear, no allocation.
bool nestsDeeperThan(std::string_view text, int maxDepth = kMaxDepth);

// The value `text` holds; a discarded value (is_discarded()) when it is
// not JSON or nests too deeply. Never throws.
nlohmann::ordered_json parse(std::string_view text, int maxDepth = kMaxDepth);

// An object's text cut after its first member.
struct LeadingMember
{
    std::string_view value; // the member's value as written
    std::string rest; // the members after it as an object of their own
};
// Cuts `text` after its first member when that member's key is written as
// `key` (no escapes). The cut is found by brackets and strings alone, so it
// tells nothing of either part, but the text is JSON exactly when `value`
// is and `rest` is an object: parsing both (`value` one level less deep)
// reads the text. None when the text does not open with that member.
std::optional<LeadingMember> cutLeadingMember(std::string_view text, std::string_view key);
}
