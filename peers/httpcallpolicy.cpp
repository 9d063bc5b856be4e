#include "peers/httpcallpolicy.h"

HttpCallPolicy HttpCallPolicy::of(NodeCall call)
{
    using namespace HttpCallWords;
    switch (call) {
    case NodeCall::connect:
        return { kConnectFailed, kConnectFailedLog };
    case NodeCall::syncTransferNodeContext:
        return { QString(), QString(), false, true };
    case NodeCall::getSaveDirList:
        return { kConnectFailed, kConnectFailedLog };
    case NodeCall::selfCheck:
        return { kConnectFailed, QString() };
    case NodeCall::getFileList:
        return { kFetchFailed, kConnectFailedLog };
    case NodeCall::newFolder:
        return { kSendFailed, kDownloadFailedLog, true };
    case NodeCall::renameFolder:
        return { kSendFailed, kDownloadFailedLog, true };
    case NodeCall::deleteFileUri:
        return { kSendFailed, kDeleteFailedLog, true };
    case NodeCall::downloadUri:
        return { kDownloadFailed, kDownloadFailedLog, true };
    case NodeCall::downloadUriThumb:
        return { kSendFailed, kDownloadFailedLog, true };
    case NodeCall::uploadFileToUri:
        return { kSendFailed, QString() };
    case NodeCall::getShareContent:
        return { kSendFailed, kDeleteFailedLog, true };
    }
    return { kSendFailed, QString() };
}
