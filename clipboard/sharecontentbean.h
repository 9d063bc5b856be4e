#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The shared clipboard text and the time of its last change.
struct ShareContentBean
{
    QString content;
    qint64 lastModifyTimeMs = 0;

    nlohmann::ordered_json toJson() const;
    // Both keys with their exact types, else none.
    static std::optional<ShareContentBean> fromJson(const nlohmann::ordered_json& json);
    bool operator==(const ShareContentBean&) const = default;
};
