#pragma once

struct AppConfig;
class DesktopLauncher;
class FileDialogs;
class NetWorkConnectivityMgr;
class NodeQuaymoverMgrs;
class SaveDirMgr;
class SelfTransferNode;
class ShareClipBoardMgr;
class SystemClipboard;
class SystemTray;
class TransferNodeMgr;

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
    SystemTray& tray;
    SystemClipboard& clipboard;
    FileDialogs& fileDialogs;
    DesktopLauncher& launcher;
};
