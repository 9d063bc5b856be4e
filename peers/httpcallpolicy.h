#pragma once

#include <QString>
#include <QtGlobal>

// Words that node calls show or log when they fail.
namespace HttpCallWords {
inline const QString kConnectFailed = QStringLiteral("连接失败");
inline const QString kFetchFailed = QStringLiteral("获取失败");
inline const QString kSendFailed = QStringLiteral("发送失败");
inline const QString kDownloadFailed = QStringLiteral("下载失败");
// Log lines, followed by the error's text.
inline const QString kConnectFailedLog = QStringLiteral("连接失败 ");
inline const QString kDownloadFailedLog = QStringLiteral("下载失败 ");
inline const QString kDeleteFailedLog = QStringLiteral("删除失败 ");
}

// Every call a node makes to a peer's routes.
enum class NodeCall {
    connect,
    syncTransferNodeContext,
    getSaveDirList,
    selfCheck,
    getFileList,
    newFolder,
    renameFolder,
    deleteFileUri,
    downloadUri,
    downloadUriThumb,
    uploadFileToUri,
    getShareContent,
    getFileHash,
    renameFile,
    getTlsInfo,
};

// How one call reports failures that are neither an answer nor a
// transport failure (a body that is not an envelope, a local error).
struct HttpCallPolicy
{
    QString otherErrorMessage;
    QString otherErrorLog; // "" when the call does not log it
    bool logTransportError = false;

    static HttpCallPolicy of(NodeCall call);
    // The most answer bytes the call takes from a peer: enough for any
    // honest answer of its kind, so that a peer cannot fill our memory (or
    // a file) with one. 0 for none: a file download is bounded by the size
    // the peer announced for the file instead.
    static qint64 answerLimit(NodeCall call);
};
