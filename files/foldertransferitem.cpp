#include "files/foldertransferitem.h"

#include <QPointer>

#include <algorithm>

FolderTransferItem::FolderTransferItem(
    NodeQuaymoverMgr& owner, qint64 createTime, QuaymoverState runningState, QuaymoverState doneState)
    : QuaymoverItem(owner, createTime)
    , m_runningState(runningState)
    , m_doneState(doneState)
{
}

QCoro::Task<> FolderTransferItem::start()
{
    if (m_running || state() == m_doneState)
        co_return;
    // Cancelled while it waited for its turn: it never starts.
    if (state() == QuaymoverState::QS_NONE && m_cancelToken.isCancelled()) {
        setState(QuaymoverState::QS_ERROR);
        co_return;
    }
    if (state() == QuaymoverState::QS_ERROR)
        m_cancelToken = CancelToken();
    m_running = true;
    setState(m_runningState);
    const bool ok = co_await run();
    m_running = false;
    setState(ok && !cancelled() ? m_doneState : QuaymoverState::QS_ERROR);
}

void FolderTransferItem::cancel()
{
    if (!isFinalState(state()))
        m_cancelToken.cancel();
}

QCoro::Task<bool> FolderTransferItem::moveFiles(FolderTree tree, MoveFile move)
{
    m_fileCount = int(tree.files.size());
    m_filesDone = 0;
    const qint64 total = tree.totalBytes();
    qint64 doneBytes = 0;
    for (const FolderTree::File& file : tree.files) {
        if (m_arrived.contains(file.parts.join(QLatin1Char('/')))) {
            ++m_filesDone;
            doneBytes += file.size;
        }
    }
    setProgress(doneBytes, total);
    Q_EMIT changed();
    bool allMoved = true;
    for (const FolderTree::File& file : tree.files) {
        if (cancelled())
            co_return false;
        const QString key = file.parts.join(QLatin1Char('/'));
        if (m_arrived.contains(key))
            continue;
        // A file may have grown since it was listed: it never shows more
        // than its own share.
        ProgressCallback onProgress = [this, doneBytes, total, size = file.size](qint64 done, qint64) {
            setProgress(doneBytes + std::clamp<qint64>(done, 0, size), total);
        };
        const HttpResult<QString> result = co_await move(file, std::move(onProgress));
        if (!result.isSuccessful()) {
            allMoved = false;
            continue;
        }
        m_arrived.insert(key);
        ++m_filesDone;
        doneBytes += file.size;
        setProgress(doneBytes, total);
        Q_EMIT changed();
    }
    co_return allMoved && !cancelled();
}
