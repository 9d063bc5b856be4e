#pragma once

#include "files/filehasher.h"
#include "files/fileuri.h"
#include "core/comexeresult.h"
#include "http/server/httprequest.h"
#include "http/server/httpresponse.h"
#include "server/routernodegroup.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <variant>

class FileMgr;
class IncomingUploads;
class LocalFileThumbMgr;
class NodePwdMgr;
class NodeQuaymoverMgrs;

// The routes through which peers work on this node's storage spaces, all
// POST under "/filemgr/". Every route checks the caller's request token
// before it touches a file; the handlers keep no state between requests.
class FileMgrRouters
{
public:
    FileMgrRouters(FileMgr& fileMgr, LocalFileThumbMgr& thumbMgr, NodePwdMgr& pwdMgr,
        NodeQuaymoverMgrs& transferMgrs, IncomingUploads& incoming);

    RouterNodeGroup group();

    QCoro::Task<HttpResponse> getFileList(HttpRequest request);
    QCoro::Task<HttpResponse> downloadFile(HttpRequest request);
    QCoro::Task<HttpResponse> getFileThumb(HttpRequest request);
    QCoro::Task<HttpResponse> newFolder(HttpRequest request);
    QCoro::Task<HttpResponse> renameFolder(HttpRequest request);
    // Like renameFolder, for a file and its "fileName".
    QCoro::Task<HttpResponse> renameFile(HttpRequest request);
    QCoro::Task<HttpResponse> deleteFileUri(HttpRequest request);
    // The file from a byte offset, for a download that broke off; answers
    // like downloadFile where it fails.
    QCoro::Task<HttpResponse> downloadFileRange(HttpRequest request);
    // The file's SHA-256, for a peer to check what it received.
    QCoro::Task<HttpResponse> getFileHash(HttpRequest request);
    // How many bytes of an upload this node holds for the sender, target
    // and file named, so that the sender goes on from there: all of them
    // when the target already is that file.
    QCoro::Task<HttpResponse> getUploadOffset(HttpRequest request);

private:
    using FileOp = std::function<QCoro::Task<ComExeResult<QString>>(FileUri uri, QString name)>;
    // The file operations' common shape: keys ("uri", the name under
    // nameKey unless null, "apiAuth"), token, operation, envelope.
    QCoro::Task<HttpResponse> answerFileOp(HttpRequest request, const char* nameKey, FileOp op);
    struct OpenedFile
    {
        FsFile file;
        qint64 size = 0;
    };
    // The download routes' checks after reading the body: token, uri,
    // space, a regular file; a failed check is the answer.
    QCoro::Task<std::variant<HttpResponse, OpenedFile>> openForDownload(
        QHostAddress from, QString uri, nlohmann::ordered_json auth);

    FileMgr& m_fileMgr;
    LocalFileThumbMgr& m_thumbMgr;
    NodePwdMgr& m_pwdMgr;
    NodeQuaymoverMgrs& m_transferMgrs;
    IncomingUploads& m_incoming;
    FileHasher m_hasher;
};
