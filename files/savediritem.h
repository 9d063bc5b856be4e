#pragma once

#include "peers/savediritembean.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// One storage space: a local folder published under a name and an id.
struct SaveDirItem
{
    // As the user entered it; either separator may occur.
    QString path;
    QString name;
    QString sdId;
    // Only the built-in default space; never stored.
    bool isDefault = false;

    // The path with forward slashes and no doubled ones.
    QString getPath() const;
    SaveDirItemBean toBean() const { return SaveDirItemBean { sdId, name }; }

    // {"path", "name", "sdId"}
    nlohmann::ordered_json toJson() const;
    // None unless all three keys hold strings.
    static std::optional<SaveDirItem> fromJson(const nlohmann::ordered_json& json);
};
