/*
 * Drives a folder transfer from start to end. start() sets the states around the subclass's run(),
 * and moveFiles() takes the files of a tree one at a time through the mover it is given. Arrived
 * files are remembered in m_arrived across runs of the same item, and the first failure noted in a
 * run is the one handed to fail().
 */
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
    if (!beginRun())
        co_return;
    m_firstFailure.reset();
    setState(m_runningState);
    const bool ok = co_await run();
    // A cancel outweighs a successful run. When no step noted a failure, fail() gets a default
    // result.
    if (ok && !cancelled())
        setState(m_doneState);
    else
        fail(m_firstFailure.value_or(HttpResult<QString> {}));
}

void FolderTransferItem::restore(const TransferHistory::Entry& entry)
{
    QuaymoverItem::restore(entry);
    m_fileCount = entry.fileCount;
    m_filesDone = entry.filesDone;
}

void FolderTransferItem::noteFailure(const HttpResult<QString>& result)
{
    if (!m_firstFailure)
        m_firstFailure = result;
}

QCoro::Task<bool> FolderTransferItem::moveFiles(FolderTree tree, MoveFile move)
{
    m_fileCount = int(tree.files.size());
    m_filesDone = 0;
    const qint64 total = tree.totalBytes();
    qint64 doneBytes = 0;
    for (const FolderTree::File& file : tree.files) {
        const QString key = file.parts.join(QLatin1Char('/'));
        if (!m_arrived.contains(key) && alreadyThere(file))
            m_arrived.insert(key);
        if (m_arrived.contains(key)) {
            ++m_filesDone;
            doneBytes += file.size;
        }
    }
    // Files already in place count from the outset: with one of three 100-byte files there,
    // progress starts at 100 of 300.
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
            // doneBytes was captured by value, so it is the sum before this file. If 130 bytes
            // arrive for a file listed with 100, only 100 are added.
            setProgress(doneBytes + std::clamp<qint64>(done, 0, size), total);
        };
        const HttpResult<QString> result = co_await move(file, std::move(onProgress));
        if (!result.isSuccessful()) {
            noteFailure(result);
            // The key stays out of m_arrived, so the next run tries this file again.
            allMoved = false;
            continue;
        }
        m_arrived.insert(key);
        ++m_filesDone;
        doneBytes += file.size;
        setProgress(doneBytes, total);
        Q_EMIT changed();
    }
    // Catches a cancel during the last file, after which the check at the top of the loop is not
    // reached again.
    co_return allMoved && !cancelled();
}
