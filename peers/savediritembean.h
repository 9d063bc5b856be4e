#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// A storage space as peers see it: never its folder path.
struct SaveDirItemBean
{
    QString sdId;
    QString name;

    // {"name", "sdId"}: the on-disk record's object without "path".
    nlohmann::ordered_json toJson() const;
    // None when a key is missing or not a string.
    static std::optional<SaveDirItemBean> fromJson(const nlohmann::ordered_json& json);
};
