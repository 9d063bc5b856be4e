#include "files/recordedtransferitem.h"

RecordedTransferItem::RecordedTransferItem(NodeQuaymoverMgr& owner, const TransferHistory::Entry& entry)
    : QuaymoverItem(owner, entry.createdMs)
    , m_kind(entry.kind)
    , m_fileCount(entry.fileCount)
    , m_filesDone(entry.filesDone)
{
    using Kind = TransferHistory::Entry::Kind;
    setLocalPath(entry.localPath);
    setProgress(entry.done, entry.total);
    if (entry.arrived) {
        const bool sent = m_kind == Kind::Upload || m_kind == Kind::FolderUpload;
        setState(m_kind == Kind::Receive ? QuaymoverState::QS_RECVED
                : sent                   ? QuaymoverState::QS_UPLOADED
                                         : QuaymoverState::QS_DOWNLOADED);
    } else {
        fail(entry.failure == TransferFailure::None ? TransferFailure::Other : entry.failure,
            entry.failureDetail);
    }
    restoreTimes(entry.startedMs, entry.finishedMs);
    setRecordId(entry.id);
    setRecordedFinish(entry.finishedMs);
}

bool RecordedTransferItem::isFolder() const
{
    return m_kind == TransferHistory::Entry::Kind::FolderDownload
        || m_kind == TransferHistory::Entry::Kind::FolderUpload;
}
