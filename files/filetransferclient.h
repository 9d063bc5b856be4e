#pragma once

#include "core/comexeresult.h"
#include "files/fileitem.h"
#include "files/fileuri.h"
#include "http/client/canceltoken.h"
#include "http/client/httpclientrequest.h"
#include "http/client/httpresult.h"
#include "server/transfernode.h"

#include <qcoro/qcorotask.h>

// The peer calls that transfer items make: the two that move file content
// and the two that a whole folder needs besides;
// the real one goes over HTTP, tests hand in a fake.
class FileTransferClient
{
public:
    virtual ~FileTransferClient() = default;
    // The peer's file into targetPath, which appears only once complete.
    virtual QCoro::Task<HttpResult<QString>> downloadUri(TransferNode node, FileUri uri, QString targetPath,
                                                         CancelToken cancelToken, ProgressCallback onReceive)
        = 0;
    // A local file into a folder of the peer; code 200 when stored.
    virtual QCoro::Task<HttpResult<QString>> uploadFileToUri(TransferNode node, FileUri dirUri, QString filePath,
                                                             ProgressCallback onSend)
        = 0;
    // The direct entries of a folder of the peer.
    virtual QCoro::Task<ComExeResult<QList<FileItem>>> getFileList(TransferNode node, FileUri uri) = 0;
    // A folder named `name` in the peer's folder `uri`; an existing one is fine.
    virtual QCoro::Task<HttpResult<QString>> newFolder(TransferNode node, FileUri uri, QString name) = 0;
};
