#include "platform/qt/qtdesktoplauncher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>

namespace {
// The freedesktop.org file manager interface: opens the folder with the
// file selected. Offered by Nautilus, Dolphin, Nemo, Caja, Thunar and others.
const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");

bool fileManagerOffersSelection()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return false;
    if (bus->isServiceRegistered(kFileManagerService))
        return true;
    const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kFileManagerService);
}
}

bool QtDesktopLauncher::revealPath(const QString& path)
{
    const QFileInfo info(path);
    if (fileManagerOffersSelection()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService,
                                                           QStringLiteral("/org/freedesktop/FileManager1"),
                                                           kFileManagerService, QStringLiteral("ShowItems"));
        call << QStringList { QUrl::fromLocalFile(info.absoluteFilePath()).toString() } << QString();
        // Not waited for: the file manager may take a moment to start.
        return QDBusConnection::sessionBus().send(call);
    }
    return openPath(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}
