/*
 * Keeps one NodeQuaymoverMgr per peer and mirrors their listed items into the transfer history.
 * useHistory() turns stored entries back into items; from then on watch() connects to each newly
 * listed item and calls record(), at once for a change of state and through m_unwritten and the
 * timer for mere progress. The item's record id steers this: 0 means not on record yet, a positive
 * one names its record, and -1, set by forget(), stops all further writing. useHistory() must come
 * before the first item is listed, because watch() does nothing without a history.
 */
#include "files/nodequaymovermgrs.h"

#include "files/filedownloaditem.h"
#include "files/fileuploaditem.h"
#include "files/folderdownloaditem.h"
#include "files/folderuploaditem.h"
#include "files/nodequaymovermgr.h"
#include "files/quaymoverrecvitem.h"
#include "files/recordedtransferitem.h"
#include "files/transferhistory.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace {
// An unfinished item brought back as the kind it was; none for kinds that
// cannot go on.
std::shared_ptr<QuaymoverItem> resumable(NodeQuaymoverMgr& mgr, const TransferHistory::Entry& entry)
{
    using Kind = TransferHistory::Entry::Kind;
    // For downloads the source is the peer's uri and the target a local folder; for uploads the
    // source is a local path and the target the peer's folder uri.
    std::shared_ptr<QuaymoverItem> item;
    switch (entry.kind) {
    case Kind::Download:
        item = std::make_shared<FileDownloadItem>(
            mgr, entry.createdMs, FileItem { FileUri(entry.source), false, entry.size }, entry.target);
        break;
    case Kind::FolderDownload:
        item = std::make_shared<FolderDownloadItem>(
            mgr, entry.createdMs, FileItem { FileUri(entry.source), true, entry.size }, entry.target);
        break;
    case Kind::Upload:
        item = std::make_shared<FileUploadItem>(mgr, entry.createdMs, entry.source, entry.target);
        break;
    case Kind::FolderUpload:
        item = std::make_shared<FolderUploadItem>(mgr, entry.createdMs, entry.source, entry.target);
        break;
    case Kind::Receive:
        return nullptr;
    }
    // Done before the caller lists the item, so watch() already sees the restored values.
    item->restore(entry);
    return item;
}
}

NodeQuaymoverMgrs::NodeQuaymoverMgrs(Services services, OwnNode ownNode, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_ownNode(std::move(ownNode))
{
    // Single-shot, and not restarted while it runs: steady progress cannot keep pushing the write
    // back.
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(kProgressWriteMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &NodeQuaymoverMgrs::writeProgress);
}

// The managers still exist while this body runs, which record() needs to reach each item's node.
// The history given to useHistory() has to outlive this object for the same reason.
NodeQuaymoverMgrs::~NodeQuaymoverMgrs()
{
    // A quit keeps what moved until now, as a kill keeps nearly all of it.
    writeProgress();
}

NodeQuaymoverMgr& NodeQuaymoverMgrs::getTransferMgr(const TransferNode& node)
{
    for (const auto& mgr : m_mgrs) {
        if (mgr->transferNode().nodeUuid == node.nodeUuid) {
            mgr->setTransferNode(node);
            return *mgr;
        }
    }
    // Held by pointer, so references handed out earlier, including those inside items, stay valid
    // when the vector grows.
    m_mgrs.push_back(std::make_unique<NodeQuaymoverMgr>(*this, node));
    return *m_mgrs.back();
}

NodeQuaymoverMgr& NodeQuaymoverMgrs::getMyNodeTransferMgr()
{
    return getTransferMgr(m_ownNode());
}

QList<std::shared_ptr<QuaymoverItem>> NodeQuaymoverMgrs::getAllTransferItems(bool onlyRecv) const
{
    QList<std::shared_ptr<QuaymoverItem>> all;
    for (const auto& mgr : m_mgrs) {
        for (const auto& item : mgr->items()) {
            if (!onlyRecv || dynamic_cast<const QuaymoverRecvItem*>(item.get()))
                all.append(item);
        }
    }
    // Stable, so items created in the same millisecond keep their listing order: 100, 300, 300
    // becomes 300, 300, 100 with the two 300s as they were.
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a->createTime() > b->createTime(); });
    return all;
}

void NodeQuaymoverMgrs::notifyListChange()
{
    Q_EMIT transferListChanged();
}

void NodeQuaymoverMgrs::useHistory(TransferHistory& history)
{
    // Set before the loop, since addItem() calls watch(), which would otherwise skip the restored
    // items.
    m_history = &history;
    for (const TransferHistory::Entry& entry : history.load()) {
        TransferNode node;
        node.nodeUuid = entry.peerUuid;
        node.nodeName = entry.peerName;
        node.nodeAddress = entry.peerAddress;
        // Each entry overwrites the manager's node, so the last one loaded for a peer decides its
        // name and address until a newer node is given.
        NodeQuaymoverMgr& mgr = getTransferMgr(node);
        std::shared_ptr<QuaymoverItem> item = entry.canContinue() ? resumable(mgr, entry) : nullptr;
        if (!item)
            item = std::make_shared<RecordedTransferItem>(mgr, entry);
        mgr.addItem(std::move(item));
    }
    notifyListChange();
}

void NodeQuaymoverMgrs::watch(const std::shared_ptr<QuaymoverItem>& item)
{
    if (!m_history)
        return;
    // An item can outlive this object while its coroutine holds it, hence the guarded pointer. The
    // item itself is captured raw: a shared pointer stored in its own connection would keep it
    // alive for good.
    QPointer<NodeQuaymoverMgrs> self(this);
    QuaymoverItem* raw = item.get();
    auto lastState = std::make_shared<QuaymoverState>(raw->state());
    // A change of state is written at once, progress in batches; an ending
    // once (a retry that ends again is recorded again).
    connect(raw, &QuaymoverItem::changed, raw, [self, raw, lastState] {
        if (!self || raw->recordId() < 0)
            return;
        if (raw->state() != *lastState) {
            *lastState = raw->state();
            self->record(*raw);
        } else if (isFinalState(raw->state())) {
            // For an ended item whose last record has finish time 5000, another changed() with
            // 5000 writes nothing, while a retry that ended at 9000 is written.
            if (raw->finishTime() != raw->recordedFinish())
                self->record(*raw);
        } else if (!self->m_unwritten.contains(raw)) {
            self->m_unwritten.append(raw);
            if (!self->m_progressTimer.isActive())
                self->m_progressTimer.start();
        }
    });
    // Written at once and not batched: this is what the next run needs to go on.
    connect(raw, &QuaymoverItem::resumeDataChanged, raw, [self, raw] {
        if (self && raw->recordId() >= 0)
            self->record(*raw);
    });
    // Listed waiting: on record before it moves, so that it comes back.
    // Listed once ended (a file a peer sent): on record now.
    if (raw->recordId() == 0 && (!isFinalState(raw->state()) || raw->finishTime() != raw->recordedFinish()))
        record(*raw);
}

void NodeQuaymoverMgrs::writeProgress()
{
    // The list is taken out first because record() removes items from m_unwritten, which must not
    // happen to the list being walked.
    const QList<QPointer<QuaymoverItem>> unwritten = std::exchange(m_unwritten, {});
    for (const QPointer<QuaymoverItem>& item : unwritten) {
        if (item && item->recordId() >= 0)
            record(*item);
    }
}

// Needs m_history. Its callers are watch(), which returns early without one, the handlers
// connected there, and writeProgress(), whose list only those handlers fill.
void NodeQuaymoverMgrs::record(QuaymoverItem& item)
{
    using Kind = TransferHistory::Entry::Kind;
    TransferHistory::Entry entry;
    if (dynamic_cast<const FileDownloadItem*>(&item))
        entry.kind = Kind::Download;
    else if (dynamic_cast<const FileUploadItem*>(&item))
        entry.kind = Kind::Upload;
    else if (dynamic_cast<const QuaymoverRecvItem*>(&item))
        entry.kind = Kind::Receive;
    else if (dynamic_cast<const FolderDownloadItem*>(&item))
        entry.kind = Kind::FolderDownload;
    else if (dynamic_cast<const FolderUploadItem*>(&item))
        entry.kind = Kind::FolderUpload;
    else
        return;
    if (const auto* folder = dynamic_cast<const FolderTransferItem*>(&item)) {
        entry.fileCount = folder->fileCount();
        entry.filesDone = folder->filesDone();
    }
    // Fills in the source, which the check below relies on. The general fields are set afterwards
    // and so have the last word.
    item.describeForResume(entry);
    // A paused item can be in a final state, yet it counts as unfinished here so that it comes
    // back able to go on.
    const bool ended = isFinalState(item.state()) && !item.isPaused();
    // A receive or a copy on its way has nothing to go on with.
    if (!ended && entry.source.isEmpty())
        return;
    // This record carries the current progress too, so a pending progress write is no longer
    // needed.
    m_unwritten.removeAll(&item);
    const TransferNode& node = item.owner().transferNode();
    entry.id = item.recordId();
    entry.peerUuid = node.nodeUuid;
    entry.peerName = node.nodeName;
    entry.peerAddress = node.nodeAddress;
    entry.localPath = item.localPath();
    // A download stopped by a quit at 300 of 1000 bytes is stored with done 300, total 1000,
    // arrived false, failure Paused and finishedMs 0.
    entry.done = item.current();
    entry.total = item.total();
    entry.arrived = ended && item.state() != QuaymoverState::QS_ERROR;
    // Until it ends, it comes back paused.
    entry.failure = ended ? item.failure() : TransferFailure::Paused;
    entry.failureDetail = item.failureDetail();
    entry.createdMs = item.createTime();
    entry.startedMs = item.startTime();
    entry.finishedMs = ended ? item.finishTime() : 0;
    entry.startedOver = item.startedOver();
    // watch() compares against this value to tell whether an ending is already written.
    item.setRecordedFinish(entry.finishedMs);
    // When save() gives no id, the item keeps the one it had.
    if (const std::optional<qint64> id = m_history->save(std::move(entry)))
        item.setRecordId(*id);
}

void NodeQuaymoverMgrs::forget(QuaymoverItem& item)
{
    if (m_history && item.recordId() > 0)
        m_history->remove(item.recordId());
    m_unwritten.removeAll(&item);
    // A transfer that was still running ends later: it stays off the record.
    item.setRecordId(-1);
}

void NodeQuaymoverMgrs::resumePaused(const TransferNode& node)
{
    for (const auto& mgr : m_mgrs) {
        if (mgr->transferNode().nodeUuid != node.nodeUuid)
            continue;
        // Before the retries, so that they reach the node at its new address.
        mgr->setTransferNode(node);
        // A copy: a start may change the list.
        const QList<std::shared_ptr<QuaymoverItem>> items = mgr->items();
        for (const auto& item : items) {
            if (item->isPaused())
                mgr->retry(item);
        }
    }
}

QSet<QString> NodeQuaymoverMgrs::partFilesInUse() const
{
    QSet<QString> parts;
    for (const auto& mgr : m_mgrs) {
        for (const auto& item : mgr->items()) {
            TransferHistory::Entry entry;
            // Asked of the items themselves, not of the history, so the answer also holds without
            // one. The entry is only a carrier and is not saved.
            item->describeForResume(entry);
            if (!entry.partPath.isEmpty())
                parts.insert(entry.partPath);
        }
    }
    return parts;
}

void NodeQuaymoverMgrs::clearArrived()
{
    for (const auto& mgr : m_mgrs) {
        // A copy: removing changes the list.
        const QList<std::shared_ptr<QuaymoverItem>> items = mgr->items();
        for (const auto& item : items) {
            // The same test by which record() marks an ended item as arrived. removeItem() also
            // deletes its record and signals the change, once for each item.
            if (isFinalState(item->state()) && item->state() != QuaymoverState::QS_ERROR)
                mgr->removeItem(item);
        }
    }
}
