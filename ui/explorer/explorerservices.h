#pragma once

#include "peers/nodecallcontext.h"

class AppPathMgr;
class DesktopLauncher;
class FileMgr;
class FileNamedMgr;
class LocalFileThumbMgr;
class NodeQuaymoverMgrs;
class SaveDirMgr;
class SystemClipboard;

// What explorers and their controllers work with. Built by the page from
// its context; everything outlives the explorer.
struct ExplorerServices
{
    FileMgr& fileMgr;
    SaveDirMgr& saveDirMgr;
    LocalFileThumbMgr& localThumbMgr;
    FileNamedMgr& namedMgr;
    NodeQuaymoverMgrs& transferMgrs;
    AppPathMgr& paths;
    NodeCallContext callContext;
    SystemClipboard& clipboard;
    DesktopLauncher& launcher;
};
