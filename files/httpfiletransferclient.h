#pragma once

#include "files/filetransferclient.h"
#include "peers/nodecallcontext.h"

// Transfers over the peers' file routes.
class HttpFileTransferClient : public FileTransferClient
{
public:
    explicit HttpFileTransferClient(NodeCallContext ctx)
        : m_ctx(ctx)
    {
    }

    QCoro::Task<HttpResult<QString>> downloadUri(TransferNode node, FileUri uri, qint64 size,
        QString targetPath, CancelToken cancelToken, ProgressCallback onReceive) override;
    QCoro::Task<HttpResult<QString>> uploadFileToUri(TransferNode node, FileUri dirUri, QString filePath,
        QString remoteName, CancelToken cancelToken, ProgressCallback onSend) override;
    QCoro::Task<ContinuedDownload> downloadUriFrom(TransferNode node, FileUri uri, qint64 size,
        QString partPath, qint64 offset, QByteArray etag, CancelToken cancelToken,
        ProgressCallback onReceive) override;
    QCoro::Task<HttpResult<QString>> getFileHash(TransferNode node, FileUri uri) override;
    QCoro::Task<ComExeResult<QList<FileItem>>> getFileList(TransferNode node, FileUri uri) override;
    QCoro::Task<HttpResult<QString>> newFolder(TransferNode node, FileUri uri, QString name) override;

private:
    NodeCallContext m_ctx;
};
