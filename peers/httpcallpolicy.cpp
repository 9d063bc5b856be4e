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
    case NodeCall::renameFile:
        return { kSendFailed, QString(), true };
    case NodeCall::getTlsInfo:
        return { kConnectFailed, QString() };
    }
    return { kSendFailed, QString() };
}

qint64 HttpCallPolicy::answerLimit(NodeCall call)
{
    constexpr qint64 kMiB = 1024 * 1024;
    switch (call) {
    case NodeCall::connect:
    case NodeCall::syncTransferNodeContext:
        // A node list: a few hundred bytes a node.
        return 8 * kMiB;
    case NodeCall::getFileList:
        // About 200 bytes an entry: room for half a million entries.
        return 128 * kMiB;
    case NodeCall::downloadUriThumb:
        return 16 * kMiB;
    case NodeCall::getShareContent:
        return 4 * kMiB;
    case NodeCall::downloadUri:
        return 0;
    case NodeCall::getSaveDirList:
    case NodeCall::selfCheck:
    case NodeCall::newFolder:
    case NodeCall::renameFolder:
    case NodeCall::deleteFileUri:
    case NodeCall::uploadFileToUri:
    case NodeCall::getFileHash:
    case NodeCall::renameFile:
    case NodeCall::getTlsInfo:
        break;
    }
    return kMiB;
}
