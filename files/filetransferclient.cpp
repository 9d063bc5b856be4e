/*
 * Default answers for clients without the newer peer calls: both end at once with code 404, touch
 * no file and call none of the callbacks passed in.
 */
#include "files/filetransferclient.h"

QCoro::Task<ContinuedDownload> FileTransferClient::downloadUriFrom(TransferNode, FileUri, qint64, QString,
    qint64, QByteArray, CancelToken, ProgressCallback, VersionCallback)
{
    ContinuedDownload missing;
    missing.result = { 404, QString(), QString(), std::nullopt };
    missing.notOffered = true;
    co_return missing;
}

QCoro::Task<HttpResult<QString>> FileTransferClient::getFileHash(TransferNode, FileUri)
{
    co_return HttpResult<QString> { 404, QString(), QString(), std::nullopt };
}
