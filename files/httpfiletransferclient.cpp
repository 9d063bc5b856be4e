/*
 * Implements the transfer operations by handing each one to HttpHelper together with the stored
 * call context. The methods are plain functions, not coroutines: they return the helper's task as
 * it is, and their parameters end with the call, so the arguments are moved on. Results and
 * failures reach the caller unchanged.
 */
#include "files/httpfiletransferclient.h"

#include "files/filehttphelper.h"

QCoro::Task<HttpResult<QString>> HttpFileTransferClient::downloadUri(TransferNode node, FileUri uri,
    qint64 size, QString targetPath, CancelToken cancelToken, ProgressCallback onReceive)
{
    // The size goes last here, behind the callback, unlike in this method's own parameters.
    return HttpHelper::downloadUri(m_ctx, std::move(node), std::move(uri), std::move(targetPath),
        std::move(cancelToken), std::move(onReceive), size);
}

QCoro::Task<HttpResult<QString>> HttpFileTransferClient::uploadFileToUri(TransferNode node, FileUri dirUri,
    QString filePath, QString remoteName, CancelToken cancelToken, ProgressCallback onSend)
{
    // The own id is asked for anew at each upload, when the call is made and not when the task
    // finishes.
    return HttpHelper::uploadFileResuming(m_ctx, std::move(node), std::move(dirUri), std::move(filePath),
        std::move(remoteName), m_ownUuid(), std::move(cancelToken), std::move(onSend));
}

QCoro::Task<ContinuedDownload> HttpFileTransferClient::downloadUriFrom(TransferNode node, FileUri uri,
    qint64 size, QString partPath, qint64 offset, QByteArray etag, CancelToken cancelToken,
    ProgressCallback onReceive, VersionCallback onVersion)
{
    // offset and size are both qint64, so swapping them would still compile: offset goes before
    // the etag, size after onReceive.
    return HttpHelper::downloadUriFrom(m_ctx, std::move(node), std::move(uri), std::move(partPath), offset,
        std::move(etag), std::move(cancelToken), std::move(onReceive), size, std::move(onVersion));
}

QCoro::Task<HttpResult<QString>> HttpFileTransferClient::getFileHash(TransferNode node, FileUri uri)
{
    return HttpHelper::getFileHash(m_ctx, std::move(node), std::move(uri));
}

QCoro::Task<ComExeResult<QList<FileItem>>> HttpFileTransferClient::getFileList(TransferNode node, FileUri uri)
{
    return HttpHelper::getFileList(m_ctx, std::move(node), std::move(uri));
}

QCoro::Task<HttpResult<QString>> HttpFileTransferClient::newFolder(
    TransferNode node, FileUri uri, QString name)
{
    return HttpHelper::newFolder(m_ctx, std::move(node), std::move(uri), std::move(name));
}
