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
    QCoro::Task<> start() override;
    // Stops a running transfer: the file on its way is broken off where the
    // client allows it, and no further file starts. Ends in QS_ERROR; one
    // still waiting for its turn ends there without starting.
    void cancel();
    bool isRunning() const { return m_running; }

    // 0 until the tree is known.
    int fileCount() const { return m_fileCount; }
    int filesDone() const { return m_filesDone; }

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
    // the rest; false when any failed or the run was cancelled.
    QCoro::Task<bool> moveFiles(FolderTree tree, MoveFile move);
    // Cancelled, or the owner is gone: nothing more is started.
    bool cancelled() const { return m_cancelToken.isCancelled() || ownerGone(); }
    const CancelToken& cancelToken() const { return m_cancelToken; }

private:
    const QuaymoverState m_runningState;
    const QuaymoverState m_doneState;
    bool m_running = false;
    CancelToken m_cancelToken;
    int m_fileCount = 0;
    int m_filesDone = 0;
    // Files that arrived in an earlier run, by relative path.
    QSet<QString> m_arrived;
};
