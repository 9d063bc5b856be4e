#pragma once

#include <QAction>
#include <QObject>

class SystemTray;
class WinMainWindow;

// The tray icon with "显示", "传输列表", "打开下载文件夹" and "退出". A click
// shows the window; the other button pops the menu up.
class DesktopTray : public QObject
{
    Q_OBJECT

public:
    DesktopTray(SystemTray& tray, WinMainWindow& window, QObject* parent = nullptr);
    // False where the desktop has no tray; the window then minimises on close.
    bool initTray();
    void showWindow();

Q_SIGNALS:
    // "显示" was chosen; the main page refreshes a moment later.
    void shown();
    // "传输列表": the window with the transfer list over it.
    void transferListRequested();
    // "打开下载文件夹": the default storage space in the file manager.
    void downloadFolderRequested();
    void quitRequested();

private:
    SystemTray& m_tray;
    WinMainWindow& m_window;
    QAction m_show;
    QAction m_transfers;
    QAction m_downloads;
    QAction m_separator;
    QAction m_quit;
};
