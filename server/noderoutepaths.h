#pragma once

// The paths of the own node's routes: mounted by the node, called by
// peers' clients. Every node on the network relies on them.
namespace NodeWire {
inline constexpr const char* kCheckPath = "/check";
inline constexpr const char* kConnectPath = "/connect";
inline constexpr const char* kSyncTransferNodeContextPath = "/syncTransferNodeContext";
inline constexpr const char* kGetSaveDirListPath = "/getSaveDirList";
inline constexpr const char* kGetShareContentPath = "/getShareContent";
inline constexpr const char* kCConnectPath = "/cconnect";

// The file service: POST routes under one group, "/filemgr/" + name.
inline constexpr const char* kFileMgrGroup = "filemgr";
inline constexpr const char* kGetFileListRoute = "getFileList";
inline constexpr const char* kDownloadFileRoute = "downloadFile";
inline constexpr const char* kGetFileThumbRoute = "getFileThumb";
inline constexpr const char* kUploadFileRoute = "uploadFile";
inline constexpr const char* kNewFolderRoute = "newFolder";
inline constexpr const char* kRenameFolderRoute = "renameFolder";
inline constexpr const char* kDeleteFileUriRoute = "deleteFileUri";
inline constexpr const char* kGetFileListPath = "/filemgr/getFileList";
inline constexpr const char* kDownloadFilePath = "/filemgr/downloadFile";
inline constexpr const char* kGetFileThumbPath = "/filemgr/getFileThumb";
inline constexpr const char* kUploadFilePath = "/filemgr/uploadFile";
inline constexpr const char* kNewFolderPath = "/filemgr/newFolder";
inline constexpr const char* kRenameFolderPath = "/filemgr/renameFolder";
inline constexpr const char* kDeleteFileUriPath = "/filemgr/deleteFileUri";

// Additions that older nodes lack (they answer 404 "Page not found"):
// downloads continued from an offset, files' SHA-256 and renaming a file.
inline constexpr const char* kDownloadFileRangeRoute = "downloadFileRange";
inline constexpr const char* kGetFileHashRoute = "getFileHash";
inline constexpr const char* kRenameFileRoute = "renameFile";
inline constexpr const char* kDownloadFileRangePath = "/filemgr/downloadFileRange";
inline constexpr const char* kGetFileHashPath = "/filemgr/getFileHash";
inline constexpr const char* kRenameFilePath = "/filemgr/renameFile";
// Uploads continued from what the receiver kept of an earlier try.
inline constexpr const char* kGetUploadOffsetRoute = "getUploadOffset";
inline constexpr const char* kUploadFileFromRoute = "uploadFileFrom";
inline constexpr const char* kGetUploadOffsetPath = "/filemgr/getUploadOffset";
inline constexpr const char* kUploadFileFromPath = "/filemgr/uploadFileFrom";
}

// Where a node names its TLS port and certificate (lower-case hex of the
// certificate's SHA-256) with a proof bound to its password; older nodes
// answer 404 and are spoken to in clear.
namespace NodeWire {
inline constexpr const char* kTlsInfoPath = "/tlsInfo";
inline constexpr const char* kTlsInfoPort = "port";
inline constexpr const char* kTlsInfoSha256 = "sha256";
inline constexpr const char* kTlsInfoProof = "proof";
}
