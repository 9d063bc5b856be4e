/*
 * Runs one local copy: start() hands the path to the file manager and turns the result into the
 * item's final state.
 */
#include "files/filecopyitem.h"

#include "files/filemgr.h"
#include "files/nodequaymovermgr.h"

FileCopyItem::FileCopyItem(NodeQuaymoverMgr& owner, qint64 createTime, QString filePath, QString folderUri)
    : QuaymoverItem(owner, createTime)
    , m_folderUri(std::move(folderUri))
{
    setLocalPath(std::move(filePath));
}

QCoro::Task<> FileCopyItem::start()
{
    setState(QuaymoverState::QS_RECVING);
    // A named local lives in the coroutine frame, so the list outlasts the suspension.
    QStringList paths { localPath() };
    const ComExeResult<QString> result = co_await owner().services().fileMgr.addFileToDisk(paths, FileUri(m_folderUri));
    setState(result.isSuccess() ? QuaymoverState::QS_RECVED : QuaymoverState::QS_ERROR);
}
