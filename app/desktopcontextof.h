#pragma once

#include "app/application.h"
#include "ui/desktop/kit/desktopcontext.h"

// What the window reaches of an application: its managers and the desktop
// facilities of its platform, which must all be there. Without an update
// source the update rows stay in their "no check" state.
inline DesktopContext desktopContextOf(Application& app, UpdateSource* updateSource = nullptr)
{
    const PlatformServices& platform = app.platform();
    return DesktopContext { app.selfNode(), app.nodeMgr(), app.shareClipBoardMgr(), app.saveDirMgr(),
        app.transferMgrs(), app.connectivityMgr(), app.config(), app.fileMgr(), app.localFileThumbMgr(),
        app.fileNamedMgr(), app.paths(), app.prefs(), app.callContext(), app.nodePwdMgr(), app.envConfig(),
        app.vendor(), app.autoConnectMgr(), app.nearbyMgr(), app.peerTlsPins(), updateSource, *platform.tray,
        *platform.clipboard, *platform.fileDialogs, *platform.launcher, *app.autostartSetting(),
        platform.notifier, app.tlsFingerprint() };
}
