#pragma once

class Clock;
class Connectivity;
class DesktopLauncher;
class DesktopNotifier;
class FileDialogs;
class NetworkInterfaces;
class SessionAutostart;
class SingleInstanceGuard;
class SystemClipboard;
class SystemTray;

// The platform facilities the host creates and hands to the application.
// The host owns them; they outlive the application. The desktop ones (tray,
// clipboard, file dialogs, launcher, autostart, notifier) are absent in a
// process without a window.
struct PlatformServices
{
    NetworkInterfaces* networkInterfaces = nullptr;
    Connectivity* connectivity = nullptr;
    SingleInstanceGuard* singleInstanceGuard = nullptr;
    Clock* clock = nullptr;
    SystemTray* tray = nullptr;
    SystemClipboard* clipboard = nullptr;
    FileDialogs* fileDialogs = nullptr;
    DesktopLauncher* launcher = nullptr;
    SessionAutostart* autostart = nullptr;
    DesktopNotifier* notifier = nullptr;
};
