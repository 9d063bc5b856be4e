#include "files/filehttphelper.h"

#include "files/filehasher.h"
#include "files/filepathutils.h"
#include "http/client/clienthelper.h"
#include "peers/httpcalls.h"
#include "peers/httpclients.h"
#include "peers/nodewire.h"
#include "server/nodepwdmgr.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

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

    // An older node answers a route it lacks with 404 "Page not found".
    bool routeMissing(const HttpOutcome& outcome)
    {
        return outcome.error && outcome.error->kind == HttpErrorKind::BadResponse
            && outcome.error->status == 404;
    }

    nlohmann::ordered_json uriNameBody(const FileUri& uri, const QString& name, const char* nameKey)
    {
        nlohmann::ordered_json body = uriBody(uri);
        body[nameKey] = name.toStdString();
        return body;
    }

    // What a call of an added route gives when the peer lacks the route.
    HttpResult<QString> routeMissingResult(const HttpOutcome& outcome)
    {
        return HttpResult<QString> { 404, QString(), outcome.error->reasonPhrase, std::nullopt };
    }
}

QCoro::Task<ComExeResult<QList<FileItem>>> getFileList(NodeCallContext ctx, TransferNode node, FileUri uri)
{
    FileListing listing = co_await getFileListing(std::move(ctx), std::move(node), std::move(uri));
    co_return std::move(listing.result);
}

QCoro::Task<FileListing> getFileListing(NodeCallContext ctx, TransferNode node, FileUri uri)
{
    const HttpOutcome outcome = co_await ctx.clients.client2000().send(
        bounded(postWithToken(ctx, node, NodeWire::kGetFileListPath, uriBody(uri)), NodeCall::getFileList));
    co_return FileListing { toComExeResult(EnvelopeAnswer::read(outcome),
                                HttpCallPolicy::of(NodeCall::getFileList),
                                listReader<FileItem>(&FileItem::fromJson)),
        outcome.error && outcome.error->isNoAnswer() };
}

QCoro::Task<HttpResult<QString>> newFolder(
    NodeCallContext ctx, TransferNode node, FileUri uri, QString folderName)
{
    co_return co_await httpResultCall(ctx.clients.clientDefault(),
        postWithToken(
            ctx, node, NodeWire::kNewFolderPath, uriNameBody(uri, folderName, NodeWire::kFolderName)),
        NodeCall::newFolder, DataReader<QString>(noData));
}

QCoro::Task<HttpResult<QString>> renameFolder(
    NodeCallContext ctx, TransferNode node, FileUri uri, QString folderName)
{
    co_return co_await httpResultCall(ctx.clients.clientDefault(),
        postWithToken(
            ctx, node, NodeWire::kRenameFolderPath, uriNameBody(uri, folderName, NodeWire::kFolderName)),
        NodeCall::renameFolder, DataReader<QString>(noData));
}

QCoro::Task<HttpResult<QString>> renameFile(
    NodeCallContext ctx, TransferNode node, FileUri uri, QString fileName)
{
    const HttpOutcome outcome = co_await ctx.clients.clientDefault().send(bounded(
        postWithToken(ctx, node, NodeWire::kRenameFilePath, uriNameBody(uri, fileName, NodeWire::kFileName)),
        NodeCall::renameFile));
    if (routeMissing(outcome))
        co_return routeMissingResult(outcome);
    co_return toHttpResult<QString>(
        EnvelopeAnswer::read(outcome), HttpCallPolicy::of(NodeCall::renameFile), DataReader<QString>(noData));
}

QCoro::Task<HttpResult<QString>> deleteFileUri(NodeCallContext ctx, TransferNode node, FileUri uri)
{
    co_return co_await httpResultCall(ctx.clients.clientDefault(),
        postWithToken(ctx, node, NodeWire::kDeleteFileUriPath, uriBody(uri)), NodeCall::deleteFileUri,
        DataReader<QString>(noData));
}

QCoro::Task<HttpResult<QString>> downloadUri(NodeCallContext ctx, TransferNode node, FileUri uri,
    QString targetPath, CancelToken cancelToken, ProgressCallback onReceive, qint64 announcedSize)
{
    HttpClientRequest request = postWithToken(ctx, node, NodeWire::kDownloadFilePath, uriBody(uri));
    request.listedSize = announcedSize;
    co_return co_await downloadCall(ctx.clients.clientForDownload(), std::move(request),
        std::move(targetPath), NodeCall::downloadUri, std::move(cancelToken), std::move(onReceive));
}

QCoro::Task<ContinuedDownload> downloadUriFrom(NodeCallContext ctx, TransferNode node, FileUri uri,
    QString partPath, qint64 offset, QByteArray etag, CancelToken cancelToken, ProgressCallback onReceive,
    qint64 announcedSize)
{
    nlohmann::ordered_json body = uriBody(uri);
    body[NodeWire::kOffset] = offset;
    if (!etag.isEmpty())
        body[NodeWire::kIfRange] = etag.toStdString();
    HttpClientRequest request = postWithToken(ctx, node, NodeWire::kDownloadFileRangePath, std::move(body));
    request.listedSize = announcedSize;
    const HttpOutcome outcome = co_await ctx.clients.clientForDownload().downloadContinuing(
        std::move(request), std::move(partPath), offset, std::move(cancelToken), std::move(onReceive));
    co_return ContinuedDownload { downloadResult(outcome, NodeCall::downloadUri), routeMissing(outcome),
        outcome.header("etag") };
}

QCoro::Task<HttpResult<QString>> getFileHash(NodeCallContext ctx, TransferNode node, FileUri uri)
{
    const HttpOutcome outcome = co_await ctx.clients.clientDefault().send(
        bounded(postWithToken(ctx, node, NodeWire::kGetFileHashPath, uriBody(uri)), NodeCall::getFileHash));
    if (routeMissing(outcome))
        co_return routeMissingResult(outcome);
    co_return toHttpResult<QString>(EnvelopeAnswer::read(outcome), HttpCallPolicy::of(NodeCall::getFileHash),
        [](const nlohmann::ordered_json& data) -> std::optional<QString> {
            if (!data.is_string())
                return std::nullopt;
            return QString::fromStdString(data.get<std::string>());
        });
}

QCoro::Task<HttpResult<QString>> downloadUriThumb(
    NodeCallContext ctx, TransferNode node, FileUri uri, QString targetPath)
{
    // The default instance's receive time-out bounds the whole thumbnail.
    co_return co_await downloadCall(ctx.clients.clientDefault(),
        postWithToken(ctx, node, NodeWire::kGetFileThumbPath, uriBody(uri)), std::move(targetPath),
        NodeCall::downloadUriThumb);
}

QCoro::Task<HttpResult<QString>> uploadFileToUri(NodeCallContext ctx, TransferNode node, FileUri dirUri,
    QString filePath, ProgressCallback onSend, QString remoteName, CancelToken cancelToken)
{
    MultipartPart file = MultipartPart::file(NodeWire::kFilePart, filePath);
    // Paths from another platform may use backslashes.
    file.fileName = remoteName.isEmpty() ? FilePathUtils::getFilename(filePath) : remoteName;
    QList<MultipartPart> parts {
        MultipartPart::text(
            NodeWire::kApiAuth, QByteArray::fromStdString(ctx.pwdMgr.genReqApiAuth(node.nodeUuid).dump())),
        MultipartPart::text(NodeWire::kDirUri, dirUri.uri().toUtf8()),
    };
    // Ahead of the file so that the receiver knows to hash it as it arrives.
    // A file that cannot be read goes without: its upload fails anyway.
    QFuture<std::optional<QByteArray>> hashing
        = QtConcurrent::run([filePath] { return FileHasher::sha256OfPath(filePath); });
    const std::weak_ptr<const void> clientsLife = ctx.clients.lifeToken();
    const std::optional<QByteArray> sha256 = co_await hashing;
    // The program may have shut down while a large file was hashed.
    if (clientsLife.expired())
        co_return HttpResult<QString> { -1, QString(), QStringLiteral("发送失败"), std::nullopt };
    if (cancelToken.isCancelled())
        co_return ClientHelper::wrapTransportError(HttpError { HttpErrorKind::Cancel });
    if (sha256)
        parts.append(MultipartPart::text(NodeWire::kSha256Part, *sha256));
    parts.append(std::move(file));
    HttpClientRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = url(node, NodeWire::kUploadFilePath);
    co_return co_await uploadCall(ctx.clients.clientForUpload(), std::move(request), std::move(parts),
        NodeCall::uploadFileToUri, std::move(onSend), DataReader<QString>(noData), std::move(cancelToken));
}
}
