#pragma once

// Paths and body keys of the node routes, for the calls that reach them
// and the handlers that answer them.
namespace NodeWire {
inline constexpr const char* kCheckPath = "/check";
inline constexpr const char* kConnectPath = "/connect";
inline constexpr const char* kSyncTransferNodeContextPath = "/syncTransferNodeContext";
inline constexpr const char* kGetSaveDirListPath = "/getSaveDirList";

// The request or connection token of a call.
inline constexpr const char* kApiAuth = "apiAuth";
inline constexpr const char* kNodeList = "nodeList";
inline constexpr const char* kPList = "pList";
inline constexpr const char* kContext = "context";
inline constexpr const char* kNodeUuid = "nodeUuid";
}
