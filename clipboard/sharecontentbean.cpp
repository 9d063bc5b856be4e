/*
 * Turns the shared text and its change time into a two-key JSON object and back, refusing a
 * malformed record instead of filling in defaults.
 */
#include "clipboard/sharecontentbean.h"

namespace {
constexpr const char* kContent = "content";
constexpr const char* kLastModifyTimeMs = "lastModifyTimeMs";
}

nlohmann::ordered_json ShareContentBean::toJson() const
{
    nlohmann::ordered_json json;
    json[kContent] = content.toStdString();
    json[kLastModifyTimeMs] = lastModifyTimeMs;
    return json;
}

std::optional<ShareContentBean> ShareContentBean::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto content = json.find(kContent);
    const auto time = json.find(kLastModifyTimeMs);
    // An unsigned number counts as an integer here, but 5.0 or a quoted 5 does not; extra keys are
    // ignored.
    if (content == json.end() || !content->is_string() || time == json.end() || !time->is_number_integer())
        return std::nullopt;
    return ShareContentBean { QString::fromStdString(content->get<std::string>()), time->get<qint64>() };
}
