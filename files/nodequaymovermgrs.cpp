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

NodeQuaymoverMgrs::NodeQuaymoverMgrs(Services services, OwnNode ownNode, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_ownNode(std::move(ownNode))
{
}

NodeQuaymoverMgrs::~NodeQuaymoverMgrs() = default;

NodeQuaymoverMgr& NodeQuaymoverMgrs::getTransferMgr(const TransferNode& node)
{
    for (const auto& mgr : m_mgrs) {
        if (mgr->transferNode().nodeUuid == node.nodeUuid) {
            mgr->setTransferNode(node);
            return *mgr;
        }
    }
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
    m_history = &history;
    for (const TransferHistory::Entry& entry : history.load()) {
        TransferNode node;
        node.nodeUuid = entry.peerUuid;
        node.nodeName = entry.peerName;
        node.nodeAddress = entry.peerAddress;
        NodeQuaymoverMgr& mgr = getTransferMgr(node);
        mgr.addItem(std::make_shared<RecordedTransferItem>(mgr, entry));
    }
    notifyListChange();
}

void NodeQuaymoverMgrs::watch(const std::shared_ptr<QuaymoverItem>& item)
{
    if (!m_history)
        return;
    QPointer<NodeQuaymoverMgrs> self(this);
    QuaymoverItem* raw = item.get();
    // Once per ending: a retry that ends again is recorded again.
    connect(raw, &QuaymoverItem::changed, raw, [self, raw] {
        if (self && isFinalState(raw->state()) && raw->finishTime() != raw->recordedFinish())
            self->record(*raw);
    });
}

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
    const TransferNode& node = item.owner().transferNode();
    entry.id = item.recordId();
    entry.peerUuid = node.nodeUuid;
    entry.peerName = node.nodeName;
    entry.peerAddress = node.nodeAddress;
    entry.localPath = item.localPath();
    entry.done = item.current();
    entry.total = item.total();
    entry.arrived = item.state() != QuaymoverState::QS_ERROR;
    entry.failure = item.failure();
    entry.failureDetail = item.failureDetail();
    entry.createdMs = item.createTime();
    entry.startedMs = item.startTime();
    entry.finishedMs = item.finishTime();
    item.setRecordedFinish(item.finishTime());
    if (const std::optional<qint64> id = m_history->save(std::move(entry)))
        item.setRecordId(*id);
}

void NodeQuaymoverMgrs::forget(const QuaymoverItem& item)
{
    if (m_history && item.recordId() > 0)
        m_history->remove(item.recordId());
}

void NodeQuaymoverMgrs::clearArrived()
{
    for (const auto& mgr : m_mgrs) {
        // A copy: removing changes the list.
        const QList<std::shared_ptr<QuaymoverItem>> items = mgr->items();
        for (const auto& item : items) {
            if (isFinalState(item->state()) && item->state() != QuaymoverState::QS_ERROR)
                mgr->removeItem(item);
        }
    }
}
