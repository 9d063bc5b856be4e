#pragma once

#include "files/quaymoveritem.h"
#include "files/transferhistory.h"

// A transfer list entry brought back from the history at start: it shows
// how a transfer of an earlier run ended, and moves no more.
class RecordedTransferItem : public QuaymoverItem
{
public:
    RecordedTransferItem(NodeQuaymoverMgr& owner, const TransferHistory::Entry& entry);

    bool canRetry() const override { return false; }
    TransferHistory::Entry::Kind kind() const { return m_kind; }
    bool isFolder() const;
    int fileCount() const { return m_fileCount; }
    int filesDone() const { return m_filesDone; }

private:
    TransferHistory::Entry::Kind m_kind;
    int m_fileCount;
    int m_filesDone;
};
