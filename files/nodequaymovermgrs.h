#pragma once

#include "server/transfernode.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class Clock;
class FileMgr;
class FileTransferClient;
class NodeQuaymoverMgr;
class QuaymoverItem;
class SaveDirMgr;
class TransferHistory;

// The transfer managers of all nodes, one per node uuid, in the order they
// were first asked for; never removed. With a history, every listed item is
// kept there and comes back at the next start: as it ended, or, when it had
// not, paused with what it needs to go on. One instance per process, made by
// the start-up code. Views watch transferListChanged for the list and each
// item's changed() for its state.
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

    // Keeps the listed items in `history` from now on and lists what it
    // holds.
    void useHistory(TransferHistory& history);
    // Watches a newly listed item, to record it as it starts and ends, and
    // its progress at most every kProgressWriteMs.
    void watch(const std::shared_ptr<QuaymoverItem>& item);
    static constexpr int kProgressWriteMs = 500;
    // An item left the list: its record goes too, and it is not written
    // again.
    void forget(QuaymoverItem& item);
    // Goes on with the node's items that an earlier run left unfinished,
    // reaching the node at the address given.
    void resumePaused(const TransferNode& node);
    // The part files that listed items keep for their next run.
    QSet<QString> partFilesInUse() const;
    // "清除已完成": unlists every item that arrived (the files stay).
    void clearArrived();

    const Services& services() const { return m_services; }

Q_SIGNALS:
    // Items were listed or unlisted.
    void transferListChanged();

private:
    void record(QuaymoverItem& item);
    void writeProgress();

    Services m_services;
    TransferHistory* m_history = nullptr;
    // Items whose progress is not on record yet.
    QList<QPointer<QuaymoverItem>> m_unwritten;
    QTimer m_progressTimer;
    OwnNode m_ownNode;
    std::vector<std::unique_ptr<NodeQuaymoverMgr>> m_mgrs;
};
