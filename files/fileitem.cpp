/*
 * Converts a listing entry to JSON and back under the same four keys; what does not fit gives no
 * value instead of an exception.
 */
#include "files/fileitem.h"

nlohmann::ordered_json FileItem::toJson() const
{
    nlohmann::ordered_json json;
    json["isDir"] = isDir;
    json["fileSize"] = fileSize;
    json["uri"] = uri.uri().toStdString();
    json["modifyTimeMs"] = modifyTimeMs;
    return json;
}

std::optional<FileItem> FileItem::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto uri = json.find("uri");
    const auto isDir = json.find("isDir");
    const auto size = json.find("fileSize");
    const auto time = json.find("modifyTimeMs");
    if (uri == json.end() || isDir == json.end() || size == json.end() || time == json.end())
        return std::nullopt;
    // get() throws on a wrong type, so the types are settled first. A number written as 12.0 is
    // refused as well: size and time must be whole numbers.
    if (!uri->is_string() || !isDir->is_boolean() || !size->is_number_integer() || !time->is_number_integer())
        return std::nullopt;
    return FileItem { FileUri(QString::fromStdString(uri->get<std::string>())), isDir->get<bool>(),
        size->get<qint64>(), time->get<qint64>() };
}
