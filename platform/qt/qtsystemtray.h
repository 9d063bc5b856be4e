/*
 * System tray on QSystemTrayIcon.
 */
#pragma once

#include "platform/systemtray.h"

#include <QMenu>
#include <QSystemTrayIcon>

class QtSystemTray : public SystemTray
{
public:
    QtSystemTray();
    bool isAvailable() const override;
    void show(const QIcon& icon, const QList<QAction*>& menu) override;
    void hide() override;
    void popUpMenu() override;

private:
    QSystemTrayIcon m_icon;
    /* setContextMenu() does not take ownership, so the menu lives here beside the icon. */
    QMenu m_menu;
};
