#include "platform/qt/qtdesktopnotifier.h"

// Notifications with buttons on Windows need its toast API, which this
// build does not use yet: nothing is shown and no button is ever pressed.
quint64 QtDesktopNotifier::notify(const QString&, const QString&, const QList<Action>&)
{
    return m_nextHandle++;
}

void QtDesktopNotifier::onActionInvoked(uint, const QString&) { }

void QtDesktopNotifier::onClosed(uint, uint) { }
