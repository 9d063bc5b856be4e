/*
 * Drives a QSystemTrayIcon with its menu and passes its clicks on as activated(). The constructor
 * connects once, so show() can be called again to swap the icon and actions.
 */
#include "platform/qt/qtsystemtray.h"

#include <QCursor>

QtSystemTray::QtSystemTray()
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            Q_EMIT activated(Activation::Click);
            break;
        case QSystemTrayIcon::Context:
            Q_EMIT activated(Activation::RightClick);
            break;
        // Double and middle clicks are not passed on.
        default:
            break;
        }
    });
}

bool QtSystemTray::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtSystemTray::show(const QIcon& icon, const QList<QAction*>& menu)
{
    // Deletes only actions the menu itself owns, so the caller's survive.
    m_menu.clear();
    m_menu.addActions(menu);
    m_icon.setIcon(icon);
    m_icon.setContextMenu(&m_menu);
    m_icon.show();
}

void QtSystemTray::hide()
{
    m_icon.hide();
}

void QtSystemTray::popUpMenu()
{
    m_menu.popup(QCursor::pos());
}
