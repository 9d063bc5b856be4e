#pragma once

#include "files/fileuri.h"
#include "http/client/canceltoken.h"
#include "http/client/httpclientrequest.h"
#include "http/client/httpresult.h"
#include "server/transfernode.h"

#include <qcoro/qcorotask.h>

// The two peer calls that move file content, as transfer items make them;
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
};
