#include "files/filehttphelper.h"

#include "files/filepathutils.h"
#include "peers/httpcalls.h"
#include "peers/httpclients.h"
#include "peers/nodewire.h"
#include "server/nodepwdmgr.h"

namespace HttpHelper {
namespace {
    QString url(const TransferNode& node, const char* route)
    {
        return node.nodeAddress + QLatin1String(route);
    }

    // The body with the peer's request token as its last key.
    HttpClientRequest postWithToken(
        const NodeCallContext& ctx, const TransferNode& node, const char* route, nlohmann::ordered_json body)
    {
        body[NodeWire::kApiAuth] = ctx.pwdMgr.genReqApiAuth(node.nodeUuid);
        return HttpClientRequest::postJson(url(node, route), body);
    }

    nlohmann::ordered_json uriBody(const FileUri& uri)
    {
        return { { NodeWire::kUri, uri.uri().toStdString() } };
    }

    nlohmann::ordered_json uriNameBody(const FileUri& uri, const QString& folderName)
    {
        nlohmann::ordered_json body = uriBody(uri);
        body[NodeWire::kFolderName] = folderName.toStdString();
        return body;
    }
}

QCoro::Task<ComExeResult<QList<FileItem>>> getFileList(NodeCallContext ctx, TransferNode node, FileUri uri)
{
    co_return co_await comExeCall(ctx.clients.client2000(),
        postWithToken(ctx, node, NodeWire::kGetFileListPath, uriBody(uri)), NodeCall::getFileList,
        listReader<FileItem>(&FileItem::fromJson));
}

QCoro::Task<HttpResult<QString>> newFolder(
    NodeCallContext ctx, TransferNode node, FileUri uri, QString folderName)
{
    co_return co_await httpResultCall(ctx.clients.clientDefault(),
        postWithToken(ctx, node, NodeWire::kNewFolderPath, uriNameBody(uri, folderName)), NodeCall::newFolder,
        DataReader<QString>(noData));
}

QCoro::Task<HttpResult<QString>> renameFolder(
    NodeCallContext ctx, TransferNode node, FileUri uri, QString folderName)
{
    co_return co_await httpResultCall(ctx.clients.clientDefault(),
        postWithToken(ctx, node, NodeWire::kRenameFolderPath, uriNameBody(uri, folderName)),
        NodeCall::renameFolder, DataReader<QString>(noData));
}

QCoro::Task<HttpResult<QString>> deleteFileUri(NodeCallContext ctx, TransferNode node, FileUri uri)
{
    co_return co_await httpResultCall(ctx.clients.clientDefault(),
        postWithToken(ctx, node, NodeWire::kDeleteFileUriPath, uriBody(uri)), NodeCall::deleteFileUri,
        DataReader<QString>(noData));
}

QCoro::Task<HttpResult<QString>> downloadUri(NodeCallContext ctx, TransferNode node, FileUri uri,
    QString targetPath, CancelToken cancelToken, ProgressCallback onReceive)
{
    co_return co_await downloadCall(ctx.clients.clientForDownload(),
        postWithToken(ctx, node, NodeWire::kDownloadFilePath, uriBody(uri)), std::move(targetPath),
        NodeCall::downloadUri, std::move(cancelToken), std::move(onReceive));
}

QCoro::Task<HttpResult<QString>> downloadUriThumb(
    NodeCallContext ctx, TransferNode node, FileUri uri, QString targetPath)
{
    // The default instance's receive time-out bounds the whole thumbnail.
    co_return co_await downloadCall(ctx.clients.clientDefault(),
        postWithToken(ctx, node, NodeWire::kGetFileThumbPath, uriBody(uri)), std::move(targetPath),
        NodeCall::downloadUriThumb);
}

QCoro::Task<HttpResult<QString>> uploadFileToUri(
    NodeCallContext ctx, TransferNode node, FileUri dirUri, QString filePath, ProgressCallback onSend)
{
    MultipartPart file = MultipartPart::file(NodeWire::kFilePart, filePath);
    // Paths from another platform may use backslashes.
    file.fileName = FilePathUtils::getFilename(filePath);
    QList<MultipartPart> parts {
        MultipartPart::text(
            NodeWire::kApiAuth, QByteArray::fromStdString(ctx.pwdMgr.genReqApiAuth(node.nodeUuid).dump())),
        MultipartPart::text(NodeWire::kDirUri, dirUri.uri().toUtf8()),
        std::move(file),
    };
    HttpClientRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = url(node, NodeWire::kUploadFilePath);
    co_return co_await uploadCall(ctx.clients.clientForUpload(), std::move(request), std::move(parts),
        NodeCall::uploadFileToUri, std::move(onSend), DataReader<QString>(noData));
}
}
