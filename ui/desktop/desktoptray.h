#pragma once

#include <QAction>
#include <QObject>

class SystemTray;
class WinMainWindow;

// The tray icon with "显示" and "退出". A click shows the window; the other
// button pops the menu up.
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
    void quitRequested();

private:
    SystemTray& m_tray;
    WinMainWindow& m_window;
    QAction m_show;
    QAction m_quit;
};
