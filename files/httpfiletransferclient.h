/*
 * Declares the client that reaches peers through a NodeCallContext. Besides that context it holds
 * only a function giving this node's id, so its calls share no progress or other transfer state
 * through it.
 */
#pragma once

#include "files/filetransferclient.h"
#include "peers/nodecallcontext.h"

#include <functional>

// Transfers over the peers' file routes. Uploads go on from what the peer
// kept of an earlier try, as sent by this node (ownUuid).
class HttpFileTransferClient : public FileTransferClient
{
public:
    // Only stores the function without calling it, so the id need not be known yet when the client
    // is built.
    HttpFileTransferClient(NodeCallContext ctx, std::function<QString()> ownUuid)
        : m_ctx(ctx)
        , m_ownUuid(std::move(ownUuid))
    {
    }

    QCoro::Task<HttpResult<QString>> downloadUri(TransferNode node, FileUri uri, qint64 size,
        QString targetPath, CancelToken cancelToken, ProgressCallback onReceive) override;
    QCoro::Task<HttpResult<QString>> uploadFileToUri(TransferNode node, FileUri dirUri, QString filePath,
        QString remoteName, CancelToken cancelToken, ProgressCallback onSend) override;
    QCoro::Task<ContinuedDownload> downloadUriFrom(TransferNode node, FileUri uri, qint64 size,
        QString partPath, qint64 offset, QByteArray etag, CancelToken cancelToken, ProgressCallback onReceive,
        VersionCallback onVersion) override;
    QCoro::Task<HttpResult<QString>> getFileHash(TransferNode node, FileUri uri) override;
    QCoro::Task<ComExeResult<QList<FileItem>>> getFileList(TransferNode node, FileUri uri) override;
    QCoro::Task<HttpResult<QString>> newFolder(TransferNode node, FileUri uri, QString name) override;

private:
    NodeCallContext m_ctx;
    // Must not be empty, since calling an empty std::function throws. Whatever it captures by
    // reference has to outlive this client.
    std::function<QString()> m_ownUuid;
};
