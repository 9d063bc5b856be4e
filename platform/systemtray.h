#pragma once

#include <QIcon>
#include <QList>
#include <QObject>

class QAction;

// The notification-area icon with its menu. Where the desktop has no tray
// (many Wayland sessions, bare X servers) isAvailable() is false and the
// window must stay reachable without it.
class SystemTray : public QObject
{
    Q_OBJECT

public:
    enum class Activation { Click, RightClick };

    virtual bool isAvailable() const = 0;
    // Shows the icon with a menu of these actions; the caller owns them.
    virtual void show(const QIcon& icon, const QList<QAction*>& menu) = 0;
    virtual void hide() = 0;
    // Pops the menu up at the pointer.
    virtual void popUpMenu() = 0;

Q_SIGNALS:
    void activated(SystemTray::Activation activation);
};
