/*
 * Lets a request body become a JsonBody only when it parses to a JSON object, so the lookups can
 * search by key without checking the type again.
 */
#include "server/jsonbody.h"

#include "core/jsonutils.h"

JsonBody::JsonBody(nlohmann::ordered_json json)
    : m_json(std::move(json))
{
}

std::optional<JsonBody> JsonBody::read(const HttpRequest& request)
{
    return parse(std::string_view(request.body.constData(), size_t(request.body.size())));
}

std::optional<JsonBody> JsonBody::parse(std::string_view text)
{
    auto json = JsonUtils::parse(text);
    // Valid JSON of another kind, such as [1], is refused here too.
    if (!json.is_object())
        return std::nullopt;
    return JsonBody(std::move(json));
}

HttpResponse JsonBody::unreadable()
{
    return HttpResponse::refusal(500);
}

std::optional<nlohmann::ordered_json> JsonBody::value(const char* key) const
{
    const auto it = m_json.find(key);
    if (it == m_json.end())
        return std::nullopt;
    return *it;
}

std::optional<QString> JsonBody::text(const char* key) const
{
    const auto it = m_json.find(key);
    // Nothing is converted: for {"port": 8080} the text of port is none.
    if (it == m_json.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}
