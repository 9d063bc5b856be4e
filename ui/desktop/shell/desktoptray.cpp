/*
 * Turns tray menu choices and icon clicks into window calls or signals for the shell to act on.
 * Menu actions are connected in the constructor, but the icon appears when initTray() succeeds.
 * Showing the window is done here directly; the transfer list, the download folder and quitting
 * are passed on as signals.
 */
#include "ui/desktop/shell/desktoptray.h"

#include "core/logutils.h"
#include "platform/systemtray.h"
#include "ui/desktop/shell/winmainwindow.h"

#include <QTimer>

DesktopTray::DesktopTray(SystemTray& tray, WinMainWindow& window, QObject* parent)
    : QObject(parent)
    , m_tray(tray)
    , m_window(window)
    , m_show(tr("显示"))
    , m_transfers(tr("传输列表"))
    , m_downloads(tr("打开下载文件夹"))
    , m_quit(tr("退出"))
{
    m_separator.setSeparator(true);
    connect(&m_show, &QAction::triggered, this, &DesktopTray::showWindow);
    connect(&m_transfers, &QAction::triggered, this, &DesktopTray::transferListRequested);
    connect(&m_downloads, &QAction::triggered, this, &DesktopTray::downloadFolderRequested);
    connect(&m_quit, &QAction::triggered, this, &DesktopTray::quitRequested);
    // A click is what people try first to get the window back; the menu
    // stays on the other button.
    connect(&m_tray, &SystemTray::activated, this, [this](SystemTray::Activation activation) {
        if (activation == SystemTray::Activation::Click)
            showWindow();
        else
            m_tray.popUpMenu();
    });
}

bool DesktopTray::initTray()
{
    if (!m_tray.isAvailable()) {
        LogUtils::d(QStringLiteral("no system tray: closing the window minimises it"));
        return false;
    }
    // The tray gets pointers to member actions, listed in menu order, so they stay owned by this
    // object.
    m_tray.show(QIcon(QStringLiteral(":/icons/logo.svg")),
        { &m_show, &m_transfers, &m_downloads, &m_separator, &m_quit });
    return true;
}

void DesktopTray::showWindow()
{
    m_window.bringToFront();
    // Gives the window a second to come up before shown() is emitted. With this object as context,
    // the timer does nothing if the object is destroyed in the meantime.
    QTimer::singleShot(1000, this, &DesktopTray::shown);
}
