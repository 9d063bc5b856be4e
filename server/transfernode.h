#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The description of one node as peers exchange it.
struct TransferNode
{
    QString nodeName;
    QString nodeAddress; // "http://" + IPv4 + ":" + port
    bool canRecv = false;
    bool canSend = false;
    QString nodeUuid;
    QString nodeInfo;
    QString nodePlat;

    // Exactly seven keys in this order.
    nlohmann::ordered_json toJson() const;
    // Requires all seven keys with their exact JSON types; extra keys are
    // ignored. None when anything is missing or mistyped.
    static std::optional<TransferNode> fromJson(const nlohmann::ordered_json& json);

    bool isValid() const { return !nodeUuid.isEmpty(); }
    // Copies the six descriptive fields from a record of the same node;
    // true when anything changed.
    bool update(const TransferNode& other);

    bool operator==(const TransferNode&) const = default;
};
