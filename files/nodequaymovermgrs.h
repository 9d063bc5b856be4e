#pragma once

#include "server/transfernode.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class Clock;
class FileMgr;
class FileTransferClient;
class NodeQuaymoverMgr;
class QuaymoverItem;
class SaveDirMgr;

// The transfer managers of all nodes, one per node uuid, in the order they
// were first asked for; never removed. Nothing here is persisted. One
// instance per process, made by the start-up code. Views watch
// transferListChanged for the list and each item's changed() for its state.
class NodeQuaymoverMgrs : public QObject
{
    Q_OBJECT

public:
    // What transfer items work with.
    struct Services
    {
        FileTransferClient& client;
        FileMgr& fileMgr;
        SaveDirMgr& saveDirMgr;
        const Clock& clock;
    };
    using OwnNode = std::function<TransferNode()>;

    NodeQuaymoverMgrs(Services services, OwnNode ownNode, QObject* parent = nullptr);
    ~NodeQuaymoverMgrs();

    // The manager for the node's uuid, made when missing; it keeps the
    // latest record given, so transfers reach the node's current address.
    NodeQuaymoverMgr& getTransferMgr(const TransferNode& node);
    NodeQuaymoverMgr& getMyNodeTransferMgr();
    // Listed items of every manager, newest first; with onlyRecv, received
    // files only.
    QList<std::shared_ptr<QuaymoverItem>> getAllTransferItems(bool onlyRecv = false) const;

    // Emits transferListChanged.
    void notifyListChange();

    const Services& services() const { return m_services; }

Q_SIGNALS:
    // Items were listed or unlisted.
    void transferListChanged();

private:
    Services m_services;
    OwnNode m_ownNode;
    std::vector<std::unique_ptr<NodeQuaymoverMgr>> m_mgrs;
};
