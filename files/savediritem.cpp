/*
 * Turns a storage space into its JSON record and back. The record keeps the path as entered;
 * getPath tidies it on demand.
 */
#include "files/savediritem.h"

#include "files/filemgr.h"

QString SaveDirItem::getPath() const
{
    return FileMgr::canonicalizeUri(path);
}

nlohmann::ordered_json SaveDirItem::toJson() const
{
    nlohmann::ordered_json json;
    json["path"] = path.toStdString();
    // The peers' record is this one without "path".
    json.update(toBean().toJson());
    return json;
}

std::optional<SaveDirItem> SaveDirItem::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object())
        return std::nullopt;
    SaveDirItem item;
    // Fields are filled one by one, but the item is returned only after the last, so no half-read
    // record gets out.
    for (auto [key, field] : { std::pair { "path", &item.path }, std::pair { "name", &item.name },
             std::pair { "sdId", &item.sdId } }) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
        *field = QString::fromStdString(it->get<std::string>());
    }
    return item;
}
