#include "peers/httpcallpolicy.h"

HttpCallPolicy HttpCallPolicy::of(NodeCall call)
{
    using namespace HttpCallWords;
    switch (call) {
    case NodeCall::connect:
        return { kConnectFailed, kConnectFailedLog };
    case NodeCall::syncTransferNodeContext:
        // The node manager logs a peer's sync failures once per change.
        return { kSendFailed, QString() };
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
    case NodeCall::getFileHash:
        return { kFetchFailed, kConnectFailedLog, true };
    }
    return { kSendFailed, QString() };
}
