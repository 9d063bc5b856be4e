#pragma once

#include "server/noderoutepaths.h"

// Body keys of the node routes, for the calls that reach them and the
// handlers that answer them; the paths are in server/noderoutepaths.h.
namespace NodeWire {
// The request or connection token of a call.
inline constexpr const char* kApiAuth = "apiAuth";
inline constexpr const char* kNodeList = "nodeList";
inline constexpr const char* kPList = "pList";
inline constexpr const char* kContext = "context";
inline constexpr const char* kNodeUuid = "nodeUuid";
// File service bodies; "dirUri" and "file" are the upload form's parts
// after "apiAuth".
inline constexpr const char* kUri = "uri";
inline constexpr const char* kFolderName = "folderName";
// The new name of "renameFile".
inline constexpr const char* kFileName = "fileName";
inline constexpr const char* kDirUri = "dirUri";
inline constexpr const char* kFilePart = "file";
// Optional, ignored by older nodes: where a continued download starts, the
// validator ("etag") of the answer it continues, and the file's SHA-256 in
// lower-case hex as an upload part ahead of "file".
inline constexpr const char* kOffset = "offset";
inline constexpr const char* kIfRange = "ifRange";
inline constexpr const char* kSha256Part = "sha256";
// A continued upload: the sender's node id and the whole file's size, with
// "dirUri", "fileName" (the file part's name in the form), "sha256" and
// "offset" naming what it goes on with.
inline constexpr const char* kFromUuid = "fromUuid";
inline constexpr const char* kSize = "size";
// Optional in a node-list push, ignored by older nodes: when the sender's
// shared text last changed, so that a receiver asks for the text only when
// it is newer than its own.
inline constexpr const char* kShareTimeMs = "shareTimeMs";
}
