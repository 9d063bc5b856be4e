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
}
