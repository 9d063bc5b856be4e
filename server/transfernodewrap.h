#pragma once

#include "server/transfernode.h"

#include <memory>

// One entry of the node list with its sync state. The record is shared so
// that the own entry follows the own node's record in place.
struct TransferNodeWrap
{
    qint64 lastSyncTimeMs = 0;
    std::shared_ptr<TransferNode> transferNode = std::make_shared<TransferNode>();
    bool isMine = false;
    qint64 syncFailCount = 0;
    // This device's own, never sent: the name its user gave the node (""
    // for none), and the peer whose list brought the node ("" once it
    // connected, or was connected to, directly).
    QString label;
    QString foundVia;

    // 2 or more consecutive failed syncs: shown as offline.
    static constexpr qint64 kOfflineFailCount = 2;
    bool isOffline() const { return syncFailCount >= kOfflineFailCount; }

    // The name to show: the user's label, else ownName().
    QString getNodeName() const { return label.isEmpty() ? ownName() : label; }
    // The node's own name, else a name for its platform.
    QString ownName() const;
};
