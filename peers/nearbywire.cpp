/*
 * Writes a node's record as one JSON object and turns received bytes back into a record. Reading
 * goes from cheap to costly: size and first byte, a text scan for the required keys, the parse,
 * then type and range checks on the values. A failed check on a required value drops the whole
 * datagram, while a bad fingerprint costs only that field. The time last heard and the unverified
 * mark are left to NearbyNodeMgr.
 */
#include "peers/nearbywire.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string_view>

namespace {
// The key written as a JSON string somewhere in the text: every record
// has each of them, so a datagram without one is not worth parsing.
bool hasKeyText(std::string_view text, std::string_view key)
{
    // A hit counts only between quotes, so "v" inside a longer word is passed over. It may still
    // be a value rather than a key, so read() looks each key up again after parsing.
    for (auto at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        const auto end = at + key.size();
        if (at > 0 && text[at - 1] == '"' && end < text.size() && text[end] == '"')
            return true;
    }
    return false;
}

bool readString(const nlohmann::json& object, const char* key, QString* out)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return false;
    const std::string& text = it->get_ref<const std::string&>();
    *out = QString::fromStdString(text);
    // The length is in UTF-16 units. An overlong text is already in out by now, so callers must
    // drop it on false.
    return out->size() <= NearbyWire::kMaxFieldLength;
}
}

QString NearbyNode::url() const
{
    // notConnected() compares this text with the addresses of listed nodes, so its form must match
    // theirs.
    return QStringLiteral("http://%1:%2").arg(ip).arg(port);
}

QByteArray NearbyWire::write(const char* type, const NearbyNode& node)
{
    nlohmann::ordered_json json;
    json[kTypeKey] = type;
    json[kVersionKey] = kVersion;
    json[kUuidKey] = node.nodeUuid.toStdString();
    json[kNameKey] = node.nodeName.toStdString();
    json[kPlatKey] = node.nodePlat.toStdString();
    json[kIpKey] = node.ip.toStdString();
    json[kPortKey] = node.port;
    if (!node.tlsSha256.isEmpty())
        json[kTlsSha256Key] = node.tlsSha256.toStdString();
    // Compact output without ASCII escaping keeps names short; the replace handler substitutes
    // invalid UTF-8 where dump() would otherwise throw. The size is left for the sender to check.
    return QByteArray::fromStdString(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<NearbyDatagram> NearbyWire::read(const QByteArray& data)
{
    if (data.size() > kMaxDatagram || !data.startsWith('{'))
        return std::nullopt;
    const std::string_view text(data.constData(), size_t(data.size()));
    for (const char* key : { kTypeKey, kVersionKey, kUuidKey, kNameKey, kPlatKey, kIpKey, kPortKey }) {
        if (!hasKeyText(text, key))
            return std::nullopt;
    }

    // With exceptions off, malformed text yields a discarded value, which is_object() turns away.
    const nlohmann::json json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto version = json.find(kVersionKey);
    const auto port = json.find(kPortKey);
    // Later versions may add keys; they keep these.
    if (version == json.end() || !version->is_number_unsigned()
        || version->get<quint64>() < quint64(kVersion))
        return std::nullopt;
    if (port == json.end() || !port->is_number_unsigned() || port->get<quint64>() == 0
        || port->get<quint64>() > 65535)
        return std::nullopt;
    QString type;
    NearbyDatagram out;
    NearbyNode& node = out.node;
    if (!readString(json, kTypeKey, &type) || !readString(json, kUuidKey, &node.nodeUuid)
        || !readString(json, kNameKey, &node.nodeName) || !readString(json, kPlatKey, &node.nodePlat)
        || !readString(json, kIpKey, &node.ip))
        return std::nullopt;
    if (type == QLatin1String(kQuery))
        out.query = true;
    else if (type != QLatin1String(kAnnounce))
        return std::nullopt;
    if (node.nodeUuid.isEmpty())
        return std::nullopt;
    // A fingerprint that is not one is left out rather than the record.
    if (QString sha256; readString(json, kTlsSha256Key, &sha256) && sha256.size() == 64
        && std::all_of(sha256.cbegin(), sha256.cend(),
            [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }))
        node.tlsSha256 = sha256;
    // The range check above makes this cast lossless; without it 65537 would become port 1.
    node.port = static_cast<quint16>(port->get<quint64>());
    return out;
}
