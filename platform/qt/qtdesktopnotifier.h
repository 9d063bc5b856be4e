#pragma once

#include "platform/desktopnotifier.h"

#include <QList>

#include <utility>

// The desktop's notification service: org.freedesktop.Notifications on the
// session bus on Linux. Calls never wait for the service; without one they
// come back with an error, which is dropped.
class QtDesktopNotifier : public DesktopNotifier
{
    Q_OBJECT

public:
    quint64 notify(const QString& title, const QString& body, const QList<Action>& actions) override;

    // Notifications whose buttons are still listened for; the service may
    // never say that an old one closed.
    static constexpr qsizetype kKeptNotifications = 64;

private Q_SLOTS:
    // The service's signals, reached by name; they name every program's
    // notifications, so only ours count.
    void onActionInvoked(uint id, const QString& key);
    void onClosed(uint id, uint reason);

private:
    quint64 m_nextHandle = 1;
    bool m_listening = false;
    // The service's id of each shown notification and our handle for it.
    QList<std::pair<uint, quint64>> m_shown;
};
