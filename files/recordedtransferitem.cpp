/*
 * Builds a list item from a history entry, keeping its kind and file counts beside what restore()
 * sets.
 */
#include "files/recordedtransferitem.h"

RecordedTransferItem::RecordedTransferItem(NodeQuaymoverMgr& owner, const TransferHistory::Entry& entry)
    : QuaymoverItem(owner, entry.createdMs)
    , m_kind(entry.kind)
    , m_fileCount(entry.fileCount)
    , m_filesDone(entry.filesDone)
{
    // Inside a constructor this cannot reach an override in a further derived class.
    restore(entry);
}

bool RecordedTransferItem::isFolder() const
{
    return m_kind == TransferHistory::Entry::Kind::FolderDownload
        || m_kind == TransferHistory::Entry::Kind::FolderUpload;
}
