#pragma once

#include "peers/nodecallcontext.h"

#include <QString>

struct AppConfig;
class AutostartSetting;
class AppHttpHelper;
class AppPathMgr;
class AutoConnectMgr;
class DesktopLauncher;
class DesktopNotifier;
class EnvConfig;
class FileDialogs;
class FileMgr;
class FileNamedMgr;
class LocalFileThumbMgr;
class NearbyNodeMgr;
class NetWorkConnectivityMgr;
class NodePwdMgr;
class NodeQuaymoverMgrs;
class PeerTlsPins;
class SaveDirMgr;
class SelfTransferNode;
class ShareClipBoardMgr;
class SharePreferenceUtils;
class SystemClipboard;
class SystemTray;
class TransferNodeMgr;
class UpdateSource;

// What the desktop views reach: the managers they show and the platform
// facilities they use. Built by the start-up code; everything outlives the
// views.
struct DesktopContext
{
    SelfTransferNode& selfNode;
    TransferNodeMgr& nodeMgr;
    ShareClipBoardMgr& shareClipBoardMgr;
    SaveDirMgr& saveDirMgr;
    NodeQuaymoverMgrs& transferMgrs;
    NetWorkConnectivityMgr& connectivityMgr;
    const AppConfig& config;
    FileMgr& fileMgr;
    LocalFileThumbMgr& localFileThumbMgr;
    FileNamedMgr& fileNamedMgr;
    AppPathMgr& paths;
    SharePreferenceUtils& prefs;
    // Calls to peers: clients, passwords, clock.
    NodeCallContext callContext;
    NodePwdMgr& nodePwdMgr;
    const EnvConfig& envConfig;
    // The vendor's service: feedback, and what the settings show of it.
    AppHttpHelper& vendor;
    AutoConnectMgr& autoConnectMgr;
    // Devices heard on the local network, and whether this one announces.
    NearbyNodeMgr& nearbyMgr;
    // The peers' pinned certificates: which are spoken to in clear, which
    // changed.
    PeerTlsPins& peerTlsPins;
    // The vendor's update service; none until one is configured.
    UpdateSource* updateSource;
    SystemTray& tray;
    SystemClipboard& clipboard;
    FileDialogs& fileDialogs;
    DesktopLauncher& launcher;
    // "开机自动启动": isEnabled() for the checkbox, setEnabled() when it is
    // toggled.
    AutostartSetting& startWithSession;
    // Desktop notifications; none where the platform has no notifier.
    DesktopNotifier* notifier;
    // The own certificate's SHA-256 (lower-case hex); "" without TLS.
    QString tlsFingerprint;
};
