#include "files/fileuploaditem.h"

#include "core/logutils.h"
#include "files/filetransferclient.h"
#include "files/nodequaymovermgr.h"

FileUploadItem::FileUploadItem(NodeQuaymoverMgr& owner, qint64 createTime, QString filePath, QString folderUri)
    : QuaymoverItem(owner, createTime)
    , m_folderUri(std::move(folderUri))
{
    setLocalPath(std::move(filePath));
}

QCoro::Task<> FileUploadItem::start()
{
    setState(QuaymoverState::QS_UPLOADING);
    ProgressCallback onSend = [this](qint64 done, qint64 all) { setProgress(done, all); };
    const HttpResult<QString> result = co_await owner().services().client.uploadFileToUri(
        owner().transferNode(), FileUri(m_folderUri), localPath(), std::move(onSend));
    if (result.isSuccessful()) {
        setState(QuaymoverState::QS_UPLOADED);
    } else {
        setState(QuaymoverState::QS_ERROR);
        LogUtils::e(QStringLiteral("上传失败"));
    }
}
