#pragma once

#include "files/fileuri.h"

#include <nlohmann/json.hpp>

#include <optional>

// One listing entry as it travels to peers.
struct FileItem
{
    FileUri uri;
    bool isDir = false;
    // 0 for a folder.
    qint64 fileSize = 0;
    // Milliseconds since 1970 (UTC); 0 for a folder.
    qint64 modifyTimeMs = 0;

    // {"isDir", "fileSize", "uri", "modifyTimeMs"}
    nlohmann::ordered_json toJson() const;
    // None when a key is missing or mistyped.
    static std::optional<FileItem> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const FileItem&) const = default;
};
