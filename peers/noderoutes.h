#pragma once

// Paths and body keys of a node's routes that this node calls.
namespace NodeRoutes {
inline constexpr const char* kCheck = "/check";
inline constexpr const char* kConnect = "/connect";
inline constexpr const char* kSyncTransferNodeContext = "/syncTransferNodeContext";
inline constexpr const char* kGetSaveDirList = "/getSaveDirList";
}

namespace NodeKeys {
// The request or connection token of a call.
inline constexpr const char* kApiAuth = "apiAuth";
inline constexpr const char* kNodeList = "nodeList";
inline constexpr const char* kPList = "pList";
inline constexpr const char* kContext = "context";
inline constexpr const char* kNodeUuid = "nodeUuid";
}
