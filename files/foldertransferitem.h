#pragma once

#include "files/foldertree.h"
#include "files/quaymoveritem.h"
#include "http/client/canceltoken.h"
#include "http/client/httpclientrequest.h"
#include "http/client/httpresult.h"

#include <QSet>

#include <functional>
#include <optional>

// A whole folder crossing between nodes, shown as one entry of the transfer
// list: its file count, the files done and the bytes of all of them. It can
// be cancelled while it runs and started again after it failed; a second run
// leaves out the files that already arrived.
class FolderTransferItem : public QuaymoverItem
{
    Q_OBJECT

public:
    // A cancel breaks off the file on its way and starts no further one.
    QCoro::Task<> start() override;

    // 0 until the tree is known.
    int fileCount() const { return m_fileCount; }
    int filesDone() const { return m_filesDone; }
    void restore(const TransferHistory::Entry& entry) override;

protected:
    FolderTransferItem(
        NodeQuaymoverMgr& owner, qint64 createTime, QuaymoverState runningState, QuaymoverState doneState);

    // One run: learn the tree, make the folders, move the files. False when
    // anything failed.
    virtual QCoro::Task<bool> run() = 0;

    using MoveFile
        = std::function<QCoro::Task<HttpResult<QString>>(const FolderTree::File&, ProgressCallback)>;
    // The tree's files one after another, those of an earlier run left out.
    // Goes on past a failed file, so that one bad name does not hold back
    // the rest; false when any failed or the run was cancelled. The first
    // failure is what the item reports.
    QCoro::Task<bool> moveFiles(FolderTree tree, MoveFile move);
    // Why the run failed, where a step knew better than "other".
    void noteFailure(const HttpResult<QString>& result);
    // Whether a file of the tree is in place already, from a run of an
    // earlier start of the program: it is then not moved again.
    virtual bool alreadyThere(const FolderTree::File&) const { return false; }

private:
    const QuaymoverState m_runningState;
    const QuaymoverState m_doneState;
    std::optional<HttpResult<QString>> m_firstFailure;
    int m_fileCount = 0;
    int m_filesDone = 0;
    // Files that arrived in an earlier run, by relative path.
    QSet<QString> m_arrived;
};
