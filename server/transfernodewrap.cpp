/*
 * Picks the name of a node from its own record: nodeName if set, else a translated label for the
 * platform found in nodePlat, else one for an unknown device.
 */
#include "server/transfernodewrap.h"

#include <QCoreApplication>

// Translated where a translator is installed (the window); headless, the
// source texts.
QString TransferNodeWrap::ownName() const
{
    if (!transferNode->nodeName.isEmpty())
        return transferNode->nodeName;
    // Lower-cased so that "Windows 11" matches "windows". The tests look for substrings in turn,
    // and the first hit decides.
    const QString plat = transferNode->nodePlat.toLower();
    if (plat.contains(QStringLiteral("windows")))
        return QCoreApplication::translate("TransferNodeWrap", "windows端");
    if (plat.contains(QStringLiteral("android")))
        return QCoreApplication::translate("TransferNodeWrap", "安卓端");
    if (plat.contains(QStringLiteral("macos")))
        return QCoreApplication::translate("TransferNodeWrap", "Mac端");
    if (plat.contains(QStringLiteral("ios")))
        return QCoreApplication::translate("TransferNodeWrap", "Iphone端");
    if (plat.contains(QStringLiteral("linux")))
        return QCoreApplication::translate("TransferNodeWrap", "Linux端");
    return QCoreApplication::translate("TransferNodeWrap", "未知设备");
}
