/*
 * Converts a node record to and from JSON, and merges a fresh record into a stored one. toJson()
 * and fromJson() share the key constants, so what one writes the other can read. Reading is all or
 * nothing: the helpers turn a missing or mistyped value into nullopt, and fromJson() builds a node
 * only when it has all seven values.
 */
#include "server/transfernode.h"

namespace {
constexpr const char* kNodeName = "nodeName";
constexpr const char* kNodeAddress = "nodeAddress";
constexpr const char* kCanRecv = "canRecv";
constexpr const char* kCanSend = "canSend";
constexpr const char* kNodeUuid = "nodeUuid";
constexpr const char* kNodeInfo = "nodeInfo";
constexpr const char* kNodePlat = "nodePlat";

std::optional<QString> stringAt(const nlohmann::ordered_json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// No coercion: 1 or "true" under the key gives nullopt, just like a missing key.
std::optional<bool> boolAt(const nlohmann::ordered_json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}
}

nlohmann::ordered_json TransferNode::toJson() const
{
    // ordered_json keeps insertion order, so the order of these assignments is the key order of
    // the output.
    nlohmann::ordered_json json;
    json[kNodeName] = nodeName.toStdString();
    json[kNodeAddress] = nodeAddress.toStdString();
    json[kCanRecv] = canRecv;
    json[kCanSend] = canSend;
    json[kNodeUuid] = nodeUuid.toStdString();
    json[kNodeInfo] = nodeInfo.toStdString();
    json[kNodePlat] = nodePlat.toStdString();
    return json;
}

std::optional<TransferNode> TransferNode::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto name = stringAt(json, kNodeName);
    const auto address = stringAt(json, kNodeAddress);
    const auto canRecv = boolAt(json, kCanRecv);
    const auto canSend = boolAt(json, kCanSend);
    const auto uuid = stringAt(json, kNodeUuid);
    const auto info = stringAt(json, kNodeInfo);
    const auto plat = stringAt(json, kNodePlat);
    // Tests for presence, not content: canRecv = false passes, and so does an empty uuid, which
    // isValid() then reports.
    if (!name || !address || !canRecv || !canSend || !uuid || !info || !plat)
        return std::nullopt;
    // Filled by position, so the order must follow the field declarations; two swapped strings
    // would still compile.
    return TransferNode { *name, *address, *canRecv, *canSend, *uuid, *info, *plat };
}

bool TransferNode::update(const TransferNode& other)
{
    // A record of another node is refused with the same false as an unchanged one.
    if (other.nodeUuid != nodeUuid)
        return false;
    // A new field has to join both this comparison and the copies below, or its changes go
    // unnoticed.
    if (nodeName == other.nodeName && canRecv == other.canRecv && canSend == other.canSend
        && nodeAddress == other.nodeAddress && nodePlat == other.nodePlat && nodeInfo == other.nodeInfo)
        return false;
    nodeName = other.nodeName;
    canRecv = other.canRecv;
    canSend = other.canSend;
    nodeAddress = other.nodeAddress;
    nodePlat = other.nodePlat;
    nodeInfo = other.nodeInfo;
    return true;
}
