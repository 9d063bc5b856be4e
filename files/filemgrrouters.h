#pragma once

#include "files/fileuri.h"
#include "core/comexeresult.h"
#include "http/server/httprequest.h"
#include "http/server/httpresponse.h"
#include "server/routernodegroup.h"

#include <qcoro/qcorotask.h>

#include <functional>

class FileMgr;
class LocalFileThumbMgr;
class NodePwdMgr;
class NodeQuaymoverMgrs;

// The routes through which peers work on this node's storage spaces, all
// POST under "/filemgr/". Every route checks the caller's request token
// before it touches a file; the handlers keep no state between requests.
class FileMgrRouters
{
public:
    FileMgrRouters(
        FileMgr& fileMgr, LocalFileThumbMgr& thumbMgr, NodePwdMgr& pwdMgr, NodeQuaymoverMgrs& transferMgrs);

    RouterNodeGroup group();

    QCoro::Task<HttpResponse> getFileList(HttpRequest request);
    QCoro::Task<HttpResponse> downloadFile(HttpRequest request);
    QCoro::Task<HttpResponse> getFileThumb(HttpRequest request);
    QCoro::Task<HttpResponse> newFolder(HttpRequest request);
    QCoro::Task<HttpResponse> renameFolder(HttpRequest request);
    QCoro::Task<HttpResponse> deleteFileUri(HttpRequest request);

private:
    using FileOp = std::function<QCoro::Task<ComExeResult<QString>>(FileUri uri, QString name)>;
    // The folder operations' common shape: keys, token, operation, envelope.
    QCoro::Task<HttpResponse> answerFileOp(HttpRequest request, bool withName, FileOp op);

    FileMgr& m_fileMgr;
    LocalFileThumbMgr& m_thumbMgr;
    NodePwdMgr& m_pwdMgr;
    NodeQuaymoverMgrs& m_transferMgrs;
};
