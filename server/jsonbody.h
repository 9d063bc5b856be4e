#pragma once

#include "http/server/httprequest.h"
#include "http/server/httpresponse.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

// The JSON object a node route receives as its body. A body that is not
// one (or nests too deeply to be read safely) is an expected failure, not
// an exception: the route answers it with unreadable().
class JsonBody
{
public:
    static std::optional<JsonBody> read(const HttpRequest& request);
    static std::optional<JsonBody> parse(std::string_view text);
    // What peers have always got for a body that is not a JSON object.
    static HttpResponse unreadable();

    const nlohmann::ordered_json& json() const { return m_json; }
    // The value of the key; none when it is missing.
    std::optional<nlohmann::ordered_json> value(const char* key) const;
    // The text of the key; none when it is missing or not text.
    std::optional<QString> text(const char* key) const;

private:
    explicit JsonBody(nlohmann::ordered_json json);

    nlohmann::ordered_json m_json;
};
