/*
 * Shows notifications through the session bus and maps the service's ids back to our own handles.
 * notify() returns a handle at once and sends the call asynchronously; the reply brings the
 * service's id, stored in m_shown beside that handle. The service's signals carry only the id, so
 * onActionInvoked() looks it up there and onClosed() drops it.
 */
#include "platform/qt/qtdesktopnotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
}

quint64 QtDesktopNotifier::notify(const QString& title, const QString& body, const QList<Action>& actions)
{
    const quint64 handle = m_nextHandle++;
    // Reached on the first notification, not at start-up.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return handle;
    if (!m_listening) {
        m_listening = true;
        // Connected before the first Notify call goes out, and once only: a second connection
        // would run the slots twice.
        bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
            SLOT(onActionInvoked(uint, QString)));
        bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
            SLOT(onClosed(uint, uint)));
    }
    // The service wants one flat list, key before text, so two actions make four strings.
    QStringList keysAndTexts;
    for (const Action& action : actions)
        keysAndTexts << action.key << action.text;
    // The desktop entry lets the service show our name and icon.
    const QString desktopId = QGuiApplication::desktopFileName();
    const QVariantMap hints { { QStringLiteral("desktop-entry"), desktopId } };
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // The 0 replaces no earlier notification, and the -1 leaves the timeout to the service.
    call << QStringLiteral("Wharfline") << uint(0) << desktopId << title << body << keysAndTexts << hints
         << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, handle](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<uint> reply = *done;
        if (reply.isError())
            return;
        m_shown.append({ reply.value(), handle });
        // The 65th entry pushes out the oldest, whose buttons then find no handle.
        if (m_shown.size() > kKeptNotifications)
            m_shown.removeFirst();
    });
    return handle;
}

void QtDesktopNotifier::onActionInvoked(uint id, const QString& key)
{
    for (const auto& [shown, handle] : std::as_const(m_shown)) {
        if (shown == id) {
            Q_EMIT actionInvoked(handle, key);
            return;
        }
    }
}

void QtDesktopNotifier::onClosed(uint id, uint)
{
    m_shown.removeIf([id](const std::pair<uint, quint64>& shown) { return shown.first == id; });
}
