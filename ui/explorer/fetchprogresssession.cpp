/*
 * Follows one fetch of an explorer and hands its paths to a callback at most once; an empty
 * callback marks the session as finished or cancelled.
 */
#include "ui/explorer/fetchprogresssession.h"

#include "ui/explorer/fileexplorer.h"

FetchProgressSession::FetchProgressSession(std::shared_ptr<FileExplorer> explorer, Callback callback)
    : m_explorer(std::move(explorer))
    , m_callback(std::move(callback))
{
}

CurReqFilesProgressInfo FetchProgressSession::info() const
{
    return m_explorer->getCurReqFilesInfo();
}

QString FetchProgressSession::text() const
{
    const CurReqFilesProgressInfo now = info();
    return tr("正在传输第%1/%2个文件").arg(now.current).arg(now.total);
}

bool FetchProgressSession::poll()
{
    if (!m_callback)
        return true;
    if (!info().done)
        return false;
    // Emptied before the call, so that a poll() made while the callback runs returns true instead
    // of calling it again.
    const Callback callback = std::exchange(m_callback, nullptr);
    callback(m_explorer->getReqFilesResult());
    return true;
}

void FetchProgressSession::cancel()
{
    if (!m_callback)
        return;
    m_callback = nullptr;
    m_explorer->cancelReqFiles();
}
