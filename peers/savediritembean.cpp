/*
 * Converts a storage space to and from its two-key JSON object.
 */
#include "peers/savediritembean.h"

nlohmann::ordered_json SaveDirItemBean::toJson() const
{
    nlohmann::ordered_json json;
    json["name"] = name.toStdString();
    json["sdId"] = sdId.toStdString();
    return json;
}

std::optional<SaveDirItemBean> SaveDirItemBean::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto sdId = json.find("sdId");
    const auto name = json.find("name");
    if (sdId == json.end() || name == json.end() || !sdId->is_string() || !name->is_string())
        return std::nullopt;
    // Filled by position, so sdId must come first as in the struct; swapping two strings would
    // still compile.
    return SaveDirItemBean { QString::fromStdString(sdId->get<std::string>()),
        QString::fromStdString(name->get<std::string>()) };
}
