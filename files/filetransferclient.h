#pragma once

#include "core/comexeresult.h"
#include "files/fileitem.h"
#include "files/fileuri.h"
#include "http/client/canceltoken.h"
#include "http/client/httpclientrequest.h"
#include "http/client/httpresult.h"
#include "server/transfernode.h"

#include <qcoro/qcorotask.h>

#include <functional>

using VersionCallback = std::function<void(const QByteArray& etag)>;

// A download continued from an offset into a kept part file.
struct ContinuedDownload
{
    HttpResult<QString> result;
    // The peer lacks the route (an older node): nothing was written.
    bool notOffered = false;
    // The version of the peer's file that the answer carried ("" when none
    // arrived): sent back to continue the same version later.
    QByteArray etag;
};

// The peer calls that transfer items make: those that move file content and
// the two that a whole folder needs besides; the real one goes over HTTP,
// tests hand in a fake. The calls that older nodes lack answer "not offered"
// unless a client has them.
class FileTransferClient
{
public:
    virtual ~FileTransferClient() = default;
    // The peer's file from byte `offset` into partPath, whose first `offset`
    // bytes are kept when the peer still has the version `etag`; otherwise
    // the whole file replaces them. partPath keeps what arrived on failure.
    // `size` is the file's size as the peer listed it (-1 when not known):
    // the part never grows past it. onVersion learns the version that the
    // answer carries as soon as its body begins.
    virtual QCoro::Task<ContinuedDownload> downloadUriFrom(TransferNode node, FileUri uri, qint64 size,
        QString partPath, qint64 offset, QByteArray etag, CancelToken cancelToken, ProgressCallback onReceive,
        VersionCallback onVersion);
    // The peer's SHA-256 of its file in lower-case hex; code 404 when the
    // peer lacks the call.
    virtual QCoro::Task<HttpResult<QString>> getFileHash(TransferNode node, FileUri uri);
    // The peer's file into targetPath, which appears only once complete;
    // an answer longer than `size` (as listed; -1 when not known) fails.
    virtual QCoro::Task<HttpResult<QString>> downloadUri(TransferNode node, FileUri uri, qint64 size,
        QString targetPath, CancelToken cancelToken, ProgressCallback onReceive)
        = 0;
    // A local file into a folder of the peer, named `remoteName` there (the
    // file's own name when ""); code 200 when stored.
    virtual QCoro::Task<HttpResult<QString>> uploadFileToUri(TransferNode node, FileUri dirUri,
        QString filePath, QString remoteName, CancelToken cancelToken, ProgressCallback onSend)
        = 0;
    // The direct entries of a folder of the peer.
    virtual QCoro::Task<ComExeResult<QList<FileItem>>> getFileList(TransferNode node, FileUri uri) = 0;
    // A folder named `name` in the peer's folder `uri`; an existing one is fine.
    virtual QCoro::Task<HttpResult<QString>> newFolder(TransferNode node, FileUri uri, QString name) = 0;
};
