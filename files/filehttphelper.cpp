/*
 * Turns each file operation on a peer into HTTP calls: a JSON body or a multipart form gets a
 * token made for that node, goes out through one of the context's clients, and the outcome is read
 * into a result value. Simple operations are one request and one answer. Uploads first hash the
 * local file on a worker; the resuming one then asks the peer how much it holds, sends the rest,
 * and falls back to a whole upload when it cannot go on. After the hashing, the clients' life
 * token is checked before they are used again, since the program may have shut down meanwhile.
 */
#include "files/filehttphelper.h"

#include "core/errorreporter.h"
#include "files/fileerrors.h"
#include "files/filehasher.h"
#include "files/filepathutils.h"
#include "http/client/clienthelper.h"
#include "peers/httpcalls.h"
#include "peers/httpclients.h"
#include "peers/nodewire.h"
#include "server/nodepwdmgr.h"

#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <variant>

namespace HttpHelper {
namespace {
    QString url(const TransferNode& node, const char* route)
    {
        // Address and route are joined as they stand, so the slash between them has to come from
        // one of the two.
        return node.nodeAddress + QLatin1String(route);
    }

    // The body with the peer's request token as its last key.
    HttpClientRequest postWithToken(
        const NodeCallContext& ctx, const TransferNode& node, const char* route, nlohmann::ordered_json body)
    {
        // The body keeps the order in which keys were added, so callers put in their own keys
        // first and this one lands behind them.
        body[NodeWire::kApiAuth] = ctx.pwdMgr.genReqApiAuth(node.nodeUuid);
        return HttpClientRequest::postJson(url(node, route), body);
    }

    // The start of the JSON bodies in this file; callers that send more add their keys to what
    // this returns.
    nlohmann::ordered_json uriBody(const FileUri& uri)
    {
        return { { NodeWire::kUri, uri.uri().toStdString() } };
    }

    // An older node answers a route it lacks with 404 "Page not found".
    bool routeMissing(const HttpOutcome& outcome)
    {
        // Kind and status must both match: a time-out or a 500 is left to the normal reading of
        // the outcome. The error is optional, hence the test before it is looked into.
        return outcome.error && outcome.error->kind == HttpErrorKind::BadResponse
            && outcome.error->status == 404;
    }

    // The key for the name differs by call: the folder calls pass kFolderName, renameFile passes
    // kFileName.
    nlohmann::ordered_json uriNameBody(const FileUri& uri, const QString& name, const char* nameKey)
    {
        nlohmann::ordered_json body = uriBody(uri);
        body[nameKey] = name.toStdString();
        return body;
    }

    // What a call of an added route gives when the peer lacks the route.
    HttpResult<QString> routeMissingResult(const HttpOutcome& outcome)
    {
        // Reads outcome.error without testing it, so this may only be called once
        // routeMissing(outcome) has returned true.
        return HttpResult<QString> { 404, QString(), outcome.error->reasonPhrase, std::nullopt };
    }
}

// Drops the noAnswer flag of getFileListing and keeps its result, so both calls read an answer in
// the same way.
QCoro::Task<ComExeResult<QList<FileItem>>> getFileList(NodeCallContext ctx, TransferNode node, FileUri uri)
{
    FileListing listing = co_await getFileListing(std::move(ctx), std::move(node), std::move(uri));
    co_return std::move(listing.result);
}

QCoro::Task<FileListing> getFileListing(NodeCallContext ctx, TransferNode node, FileUri uri)
{
    // NodeCall::getFileList is used twice, for the bounds of the request and for the policy its
    // answer is read with; change both together.
    const HttpOutcome outcome = co_await ctx.clients.client2000().send(
        bounded(postWithToken(ctx, node, NodeWire::kGetFileListPath, uriBody(uri)), NodeCall::getFileList));
    // noAnswer is taken from the outcome's error rather than from the converted result. A success
    // has no error and gives false.
    co_return FileListing { toComExeResult(EnvelopeAnswer::read(outcome),
                                HttpCallPolicy::of(NodeCall::getFileList),
                                listReader<FileItem>(&FileItem::fromJson)),
        outcome.error && outcome.error->isNoAnswer() };
}

// Here the uri is the parent folder, and the new folder's name travels beside it.
QCoro::Task<HttpResult<QString>> newFolder(
    NodeCallContext ctx, TransferNode node, FileUri uri, QString folderName)
{
    co_return co_await httpResultCall(ctx.clients.clientDefault(),
        postWithToken(
            ctx, node, NodeWire::kNewFolderPath, uriNameBody(uri, folderName, NodeWire::kFolderName)),
        NodeCall::newFolder, DataReader<QString>(noData));
}

// The body has the same shape as in newFolder, but the uri is the entry that gets the name, not
// its parent. Only the route tells the peer which is meant.
QCoro::Task<HttpResult<QString>> renameFolder(
    NodeCallContext ctx, TransferNode node, FileUri uri, QString folderName)
{
    co_return co_await httpResultCall(ctx.clients.clientDefault(),
        postWithToken(
            ctx, node, NodeWire::kRenameFolderPath, uriNameBody(uri, folderName, NodeWire::kFolderName)),
        NodeCall::renameFolder, DataReader<QString>(noData));
}

// Sends the request itself instead of using httpResultCall, because the bare outcome is needed to
// tell a missing route from a refused rename.
QCoro::Task<HttpResult<QString>> renameFile(
    NodeCallContext ctx, TransferNode node, FileUri uri, QString fileName)
{
    const HttpOutcome outcome = co_await ctx.clients.clientDefault().send(bounded(
        postWithToken(ctx, node, NodeWire::kRenameFilePath, uriNameBody(uri, fileName, NodeWire::kFileName)),
        NodeCall::renameFile));
    // Tested before the envelope is read, so that a peer without the route gives code 404 whatever
    // the policy would make of such an answer.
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
    // Has to be set before the request is moved into the call below.
    request.listedSize = announcedSize;
    co_return co_await downloadCall(ctx.clients.clientForDownload(), std::move(request),
        std::move(targetPath), NodeCall::downloadUri, std::move(cancelToken), std::move(onReceive));
}

// Asks for the rest of a file and names the version the part came from. With 4096 bytes on disk
// and a known etag, the body holds the uri, kOffset 4096, kIfRange with the etag, and last the
// token. The offset is also given to the client, which has to continue partPath at the same place.
QCoro::Task<ContinuedDownload> downloadUriFrom(NodeCallContext ctx, TransferNode node, FileUri uri,
    QString partPath, qint64 offset, QByteArray etag, CancelToken cancelToken, ProgressCallback onReceive,
    qint64 announcedSize, VersionCallback onVersion)
{
    nlohmann::ordered_json body = uriBody(uri);
    body[NodeWire::kOffset] = offset;
    // Without an etag there is no version to hold the peer to, so the key is left out instead of
    // being sent empty.
    if (!etag.isEmpty())
        body[NodeWire::kIfRange] = etag.toStdString();
    HttpClientRequest request = postWithToken(ctx, node, NodeWire::kDownloadFileRangePath, std::move(body));
    request.listedSize = announcedSize;
    std::function<void(const HttpHeaders&)> onAnswer;
    // Wrapped only when someone listens; otherwise onAnswer stays an empty function. The first
    // etag header is passed on and ends the search, and an answer without one does not call
    // onVersion.
    if (onVersion)
        onAnswer = [onVersion = std::move(onVersion)](const HttpHeaders& headers) {
            for (const auto& [key, value] : headers) {
                if (key == "etag")
                    return onVersion(value);
            }
        };
    const HttpOutcome outcome
        = co_await ctx.clients.clientForDownload().downloadContinuing(std::move(request), std::move(partPath),
            offset, std::move(cancelToken), std::move(onReceive), std::move(onAnswer));
    // The outcome is read under the policy of downloadUri, as there is no separate one for the
    // ranged route. The second field tells the caller to fetch the whole file instead.
    co_return ContinuedDownload { downloadResult(outcome, NodeCall::downloadUri), routeMissing(outcome),
        outcome.header("etag") };
}

QCoro::Task<HttpResult<QString>> getFileHash(NodeCallContext ctx, TransferNode node, FileUri uri)
{
    const HttpOutcome outcome = co_await ctx.clients.clientDefault().send(
        bounded(postWithToken(ctx, node, NodeWire::kGetFileHashPath, uriBody(uri)), NodeCall::getFileHash));
    // As in renameFile, the missing route is sorted out before the envelope is read.
    if (routeMissing(outcome))
        co_return routeMissingResult(outcome);
    co_return toHttpResult<QString>(EnvelopeAnswer::read(outcome), HttpCallPolicy::of(NodeCall::getFileHash),
        [](const nlohmann::ordered_json& data) -> std::optional<QString> {
            // get() would throw on data of another type, so such data becomes "no value" and the
            // call fails in the ordinary way.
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

namespace {
    // The file's SHA-256, hashed on a worker; none when it cannot be read.
    // The error when the program shut down or the upload was cancelled
    // meanwhile.
    QCoro::Task<std::variant<std::optional<QByteArray>, HttpResult<QString>>> hashForUpload(
        NodeCallContext ctx, QString filePath, CancelToken cancelToken)
    {
        // The lambda holds its own copy of the path, so the worker does not depend on this
        // coroutine's frame.
        QFuture<std::optional<QByteArray>> hashing
            = QtConcurrent::run([filePath] { return FileHasher::sha256OfPath(filePath); });
        // Taken before the wait, because afterwards the clients may no longer be there to ask for
        // it.
        const std::weak_ptr<const void> clientsLife = ctx.clients.lifeToken();
        std::optional<QByteArray> sha256 = co_await hashing;
        // The program may have shut down while a large file was hashed.
        if (clientsLife.expired())
            co_return HttpResult<QString> { -1, QString(), QStringLiteral("发送失败"), std::nullopt };
        // The worker is not interrupted by a cancel; the token is looked at once the hash is done,
        // before anything is sent.
        if (cancelToken.isCancelled())
            co_return ClientHelper::wrapTransportError(HttpError { HttpErrorKind::Cancel });
        // An unreadable file is an empty optional and still a normal result. Callers look for the
        // HttpResult alternative to find what must end the upload.
        co_return sha256;
    }

    // A given remoteName is used as it is; only the fallback is cut out of a path.
    QString nameOnPeer(const QString& filePath, const QString& remoteName)
    {
        // Paths from another platform may use backslashes.
        return remoteName.isEmpty() ? FilePathUtils::getFilename(filePath) : remoteName;
    }

    // Sends the file in one multipart form, with the file as the last part. The hash is optional
    // here, so both upload functions can end in this one.
    QCoro::Task<HttpResult<QString>> uploadWhole(NodeCallContext ctx, TransferNode node, FileUri dirUri,
        QString filePath, QString remoteName, std::optional<QByteArray> sha256, CancelToken cancelToken,
        ProgressCallback onSend)
    {
        MultipartPart file = MultipartPart::file(NodeWire::kFilePart, filePath);
        file.fileName = nameOnPeer(filePath, remoteName);
        // A form part holds bytes, not a JSON value, so the token is sent as its JSON text.
        QList<MultipartPart> parts {
            MultipartPart::text(NodeWire::kApiAuth,
                QByteArray::fromStdString(ctx.pwdMgr.genReqApiAuth(node.nodeUuid).dump())),
            MultipartPart::text(NodeWire::kDirUri, dirUri.uri().toUtf8()),
        };
        // Ahead of the file so that the receiver knows to hash it as it
        // arrives. A file that cannot be read goes without: its upload
        // fails anyway.
        if (sha256)
            parts.append(MultipartPart::text(NodeWire::kSha256Part, *sha256));
        // The part was built first but goes in last, behind the hash. It is moved from here and
        // must not be used afterwards.
        parts.append(std::move(file));
        HttpClientRequest request;
        request.method = QByteArrayLiteral("POST");
        request.url = url(node, NodeWire::kUploadFilePath);
        co_return co_await uploadCall(ctx.clients.clientForUpload(), std::move(request), std::move(parts),
            NodeCall::uploadFileToUri, std::move(onSend), DataReader<QString>(noData),
            std::move(cancelToken));
    }

    // A small call that a cancel of the upload it belongs to gives up at
    // once (the call itself ends on its own); none when cancelled.
    QCoro::Task<std::optional<HttpOutcome>> sendUnlessCancelled(
        HttpClient& client, HttpClientRequest request, CancelToken cancelToken)
    {
        using Promise = QPromise<std::optional<HttpOutcome>>;
        // Held by this frame, by the cancel listener and by the detached call. The call may end
        // long after a cancel, and the promise has to last until then.
        auto promise = std::make_shared<Promise>();
        // The first to arrive wins and a later one is dropped, since the waiting future takes one
        // result. An answer that comes in after a cancel therefore changes nothing.
        const auto settle = [](Promise& p, std::optional<HttpOutcome> outcome) {
            if (p.future().isFinished())
                return;
            p.addResult(std::move(outcome));
            p.finish();
        };
        // The promise is started and its future taken before the listener is set, so that a cancel
        // which fires at once finds it ready.
        promise->start();
        QFuture<std::optional<HttpOutcome>> answered = promise->future();
        cancelToken.setListener([promise, settle] { settle(*promise, std::nullopt); });
        // Covers a token that was cancelled before the listener was in place. Should the listener
        // have run as well, settle ignores the second try.
        if (cancelToken.isCancelled())
            settle(*promise, std::nullopt);
        // Started deliberately without waiting: whichever comes first, the
        // answer or the cancel, settles the promise.
        startDetached([](HttpClient& on, HttpClientRequest call, std::shared_ptr<Promise> p,
                          decltype(settle) done) -> QCoro::Task<> {
            // This lambda captures nothing on purpose: parameters are kept in the coroutine's
            // frame, while captures would vanish with the temporary lambda at the end of the
            // statement that starts it.
            HttpOutcome outcome = co_await on.send(std::move(call));
            done(*p, std::move(outcome));
        }(client, std::move(request), promise, settle));
        std::optional<HttpOutcome> outcome = co_await answered;
        // Removes the listener, which would otherwise keep the promise alive and act for a
        // question that is already settled.
        cancelToken.setListener({});
        co_return outcome;
    }

    // How many bytes of the file the peer holds; none when it lacks the
    // route, the failure when the call failed otherwise.
    QCoro::Task<std::variant<std::optional<qint64>, HttpResult<QString>>> uploadOffset(
        NodeCallContext ctx, TransferNode node, nlohmann::ordered_json key, CancelToken cancelToken)
    {
        // The question borrows the bounds and the policy of getFileHash instead of having a
        // NodeCall value of its own.
        const std::optional<HttpOutcome> asked = co_await sendUnlessCancelled(ctx.clients.clientDefault(),
            bounded(postWithToken(ctx, node, NodeWire::kGetUploadOffsetPath, std::move(key)),
                NodeCall::getFileHash),
            std::move(cancelToken));
        // No outcome means that the cancel came first.
        if (!asked)
            co_return ClientHelper::wrapTransportError(HttpError { HttpErrorKind::Cancel });
        const HttpOutcome& outcome = *asked;
        // Empty is not the same as 0: a peer that answers 0 knows the route and has nothing yet,
        // so resuming can still go ahead from the start.
        if (routeMissing(outcome))
            co_return std::optional<qint64>();
        HttpResult<qint64> held = toHttpResult<qint64>(EnvelopeAnswer::read(outcome),
            HttpCallPolicy::of(NodeCall::getFileHash), [](const nlohmann::ordered_json& data) {
                return data.is_number_integer() ? std::optional<qint64>(data.get<qint64>()) : std::nullopt;
            });
        // A success whose data is not a whole number counts as a failure too. The result is handed
        // on without its data, since the caller's result type holds a string.
        if (!held.isSuccessful() || !held.data)
            co_return held.template withoutData<QString>();
        co_return std::optional<qint64>(*held.data);
    }
}

QCoro::Task<HttpResult<QString>> uploadFileToUri(NodeCallContext ctx, TransferNode node, FileUri dirUri,
    QString filePath, ProgressCallback onSend, QString remoteName, CancelToken cancelToken)
{
    // The context and the path are copied in, because both are needed again for the upload itself.
    auto hashed = co_await hashForUpload(ctx, filePath, cancelToken);
    // A shutdown or a cancel ends here; an unreadable file goes on with an empty hash.
    if (auto* failed = std::get_if<HttpResult<QString>>(&hashed))
        co_return *failed;
    co_return co_await uploadWhole(std::move(ctx), std::move(node), std::move(dirUri), std::move(filePath),
        std::move(remoteName), std::get<std::optional<QByteArray>>(hashed), std::move(cancelToken),
        std::move(onSend));
}

// Each round asks the peer for its offset and sends the bytes from there on. Take a file of 1,000
// bytes of which the peer holds 600: progress shows 600 at once, the file part starts at byte 600,
// and a report of 150 sent bytes shows 750. A report of 450, form bytes included, would make 1,050
// and is capped at 1,000.
QCoro::Task<HttpResult<QString>> uploadFileResuming(NodeCallContext ctx, TransferNode node, FileUri dirUri,
    QString filePath, QString remoteName, QString fromUuid, CancelToken cancelToken, ProgressCallback onSend)
{
    auto hashed = co_await hashForUpload(ctx, filePath, cancelToken);
    if (auto* failed = std::get_if<HttpResult<QString>>(&hashed))
        co_return *failed;
    const std::optional<QByteArray> sha256 = std::get<std::optional<QByteArray>>(hashed);
    // This size goes to the peer, limits the offset and is the total in each progress report of
    // the rounds below.
    const qint64 size = QFileInfo(filePath).size();
    const QString name = nameOnPeer(filePath, remoteName);
    // Both are needed to find the earlier try: the hash says which content it was, fromUuid whose
    // it was. If either is lacking, the rounds are skipped and the whole file is sent.
    if (sha256 && !fromUuid.isEmpty()) {
        // Progress never goes back: a second round, or curl sending a body
        // again on a new connection, starts below what was shown.
        auto shown = std::make_shared<qint64>(-1);
        // The mark is shared, because copies of this lambda live in the callback of each round and
        // must compare with the same value. It starts at -1 so that a first report of 0 gets
        // through.
        const auto show = [onSend, shown, size](qint64 done) {
            if (onSend && done > *shown) {
                *shown = done;
                onSend(done, size);
            }
        };
        // These values name the partial upload and do not change between rounds, so they are put
        // together once and copied into each question.
        const nlohmann::ordered_json key { { NodeWire::kDirUri, dirUri.uri().toStdString() },
            { NodeWire::kFileName, name.toStdString() }, { NodeWire::kFromUuid, fromUuid.toStdString() },
            { NodeWire::kSize, size }, { NodeWire::kSha256Part, sha256->toStdString() } };
        // Another round only when the peer held less than it said (its
        // partial file was cleared in between) or was still writing it for
        // an earlier try that broke off, which it notices a moment later.
        for (int round = 0; round < 3; ++round) {
            // Only a repeat waits, so a first try starts without delay. With three rounds the
            // pauses come to about 600 ms at most.
            if (round > 0)
                co_await QCoro::sleepFor(std::chrono::milliseconds(300));
            // Stands behind the pause, so a cancel during the sleep stops the upload before the
            // peer is asked again.
            if (cancelToken.isCancelled())
                co_return ClientHelper::wrapTransportError(HttpError { HttpErrorKind::Cancel });
            auto asked = co_await uploadOffset(ctx, node, key, cancelToken);
            if (auto* failed = std::get_if<HttpResult<QString>>(&asked))
                co_return *failed;
            const std::optional<qint64> held = std::get<std::optional<qint64>>(asked);
            if (!held)
                break; // an older peer: the whole file the old way
            // Keeps the peer's number within the file: for 1,000 bytes, an answer of -5 becomes 0
            // and one of 1,200 becomes 1,000.
            const qint64 offset = std::clamp<qint64>(*held, 0, size);
            // What the peer already holds is shown as done before a byte is sent.
            show(offset);
            if (offset == size)
                co_return HttpResult<QString> { 200, QString(), QString(), QString() };
            MultipartPart file = MultipartPart::file(NodeWire::kFilePart, filePath);
            file.fileName = name;
            // The part starts reading at this byte, and kOffset below tells the peer the same
            // number; the two must agree.
            file.fileOffset = offset;
            // Built anew in each round, as the list is moved into the call and the offset may
            // differ. The file stands last, so the offset and the hash reach the peer ahead of the
            // bytes.
            QList<MultipartPart> parts {
                MultipartPart::text(NodeWire::kApiAuth,
                    QByteArray::fromStdString(ctx.pwdMgr.genReqApiAuth(node.nodeUuid).dump())),
                MultipartPart::text(NodeWire::kDirUri, dirUri.uri().toUtf8()),
                MultipartPart::text(NodeWire::kFromUuid, fromUuid.toUtf8()),
                MultipartPart::text(NodeWire::kSize, QByteArray::number(size)),
                MultipartPart::text(NodeWire::kSha256Part, *sha256),
                MultipartPart::text(NodeWire::kOffset, QByteArray::number(offset)),
                std::move(file),
            };
            HttpClientRequest request;
            request.method = QByteArrayLiteral("POST");
            request.url = url(node, NodeWire::kUploadFileFromPath);
            // The request's bytes are the file's from the offset on, plus
            // the form around them.
            ProgressCallback onPiece
                = [show, offset, size](qint64 done, qint64) { show(std::min(offset + done, size)); };
            HttpResult<QString> sent
                = co_await uploadCall(ctx.clients.clientForUpload(), std::move(request), std::move(parts),
                    NodeCall::uploadFileToUri, std::move(onPiece), DataReader<QString>(noData), cancelToken);
            // The mismatch is recognised by its message. Any other result, success or failure, is
            // final and leaves the loop; after a mismatch the next round asks for the offset
            // afresh.
            if (sent.message != FileErrors::uploadOffsetMismatch().message)
                co_return sent;
        }
    }
    // Reached without a hash or a fromUuid, with a peer that lacks the offset route, or after
    // three mismatches. The arguments are moved only now, because the rounds needed them intact.
    co_return co_await uploadWhole(std::move(ctx), std::move(node), std::move(dirUri), std::move(filePath),
        std::move(remoteName), sha256, std::move(cancelToken), std::move(onSend));
}
}
