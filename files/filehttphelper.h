#pragma once

#include "files/fileitem.h"
#include "files/filetransferclient.h"
#include "files/fileuri.h"
#include "http/client/canceltoken.h"
#include "http/client/httpclientrequest.h"
#include "http/client/httpresult.h"
#include "peers/nodecallcontext.h"
#include "core/comexeresult.h"
#include "server/transfernode.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

// The calls to a peer's file service ("/filemgr/..."). Each carries a
// request token for that peer and returns its failure instead of raising.
namespace HttpHelper {
// The folder's entries; a success whose list is missing or unreadable is
// an empty list.
QCoro::Task<ComExeResult<QList<FileItem>>> getFileList(NodeCallContext ctx, TransferNode node, FileUri uri);
// The same, saying whether a failure is the peer's silence (no connection,
// a time-out) rather than an answer: a peer that is silent is offline.
struct FileListing
{
    ComExeResult<QList<FileItem>> result;
    bool noAnswer = false;
};
QCoro::Task<FileListing> getFileListing(NodeCallContext ctx, TransferNode node, FileUri uri);
// A folder named folderName inside the folder uri.
QCoro::Task<HttpResult<QString>> newFolder(
    NodeCallContext ctx, TransferNode node, FileUri uri, QString folderName);
// Gives the file or folder uri the name folderName.
QCoro::Task<HttpResult<QString>> renameFolder(
    NodeCallContext ctx, TransferNode node, FileUri uri, QString folderName);
// Gives the file uri the name fileName, never replacing an existing entry;
// code 404 when the peer lacks the route.
QCoro::Task<HttpResult<QString>> renameFile(
    NodeCallContext ctx, TransferNode node, FileUri uri, QString fileName);
QCoro::Task<HttpResult<QString>> deleteFileUri(NodeCallContext ctx, TransferNode node, FileUri uri);
// The file's content into targetPath, which appears only once complete.
// A body longer than announcedSize (the size the peer listed; -1 when not
// known) stops there and fails.
QCoro::Task<HttpResult<QString>> downloadUri(NodeCallContext ctx, TransferNode node, FileUri uri,
    QString targetPath, CancelToken cancelToken = {}, ProgressCallback onReceive = {},
    qint64 announcedSize = -1);
// The file from byte `offset` into partPath, which keeps what arrived on
// failure; notOffered when the peer lacks the route. The part never grows
// past announcedSize. onVersion gets the answer's version once it begins.
QCoro::Task<ContinuedDownload> downloadUriFrom(NodeCallContext ctx, TransferNode node, FileUri uri,
    QString partPath, qint64 offset, QByteArray etag, CancelToken cancelToken = {},
    ProgressCallback onReceive = {}, qint64 announcedSize = -1, VersionCallback onVersion = {});
// The peer's SHA-256 of the file; code 404 when the peer lacks the route.
QCoro::Task<HttpResult<QString>> getFileHash(NodeCallContext ctx, TransferNode node, FileUri uri);
// The image's thumbnail into targetPath; the whole answer must arrive
// within the receive time-out.
QCoro::Task<HttpResult<QString>> downloadUriThumb(
    NodeCallContext ctx, TransferNode node, FileUri uri, QString targetPath);
// Sends the local file filePath into the folder dirUri under remoteName
// (the file's own name when ""), with its SHA-256 for the receiver to check
// (older receivers ignore that part).
QCoro::Task<HttpResult<QString>> uploadFileToUri(NodeCallContext ctx, TransferNode node, FileUri dirUri,
    QString filePath, ProgressCallback onSend = {}, QString remoteName = {}, CancelToken cancelToken = {});
// The same, going on from what the peer kept of an earlier try by this
// node (fromUuid) of the same file into the same place; the peer holds the
// partial file out of sight and lands it only when the whole file matches
// its SHA-256. A file the peer already holds as it is travels no more; a
// peer without these routes gets the whole file as above.
QCoro::Task<HttpResult<QString>> uploadFileResuming(NodeCallContext ctx, TransferNode node, FileUri dirUri,
    QString filePath, QString remoteName, QString fromUuid, CancelToken cancelToken, ProgressCallback onSend);
}
