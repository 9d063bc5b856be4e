#include "server/transfernodewrap.h"

QString TransferNodeWrap::getNodeName() const
{
    if (!transferNode->nodeName.isEmpty())
        return transferNode->nodeName;
    const QString plat = transferNode->nodePlat.toLower();
    if (plat.contains(QStringLiteral("windows")))
        return QStringLiteral("windows端");
    if (plat.contains(QStringLiteral("android")))
        return QStringLiteral("安卓端");
    if (plat.contains(QStringLiteral("macos")))
        return QStringLiteral("Mac端");
    if (plat.contains(QStringLiteral("ios")))
        return QStringLiteral("Iphone端");
    return QStringLiteral("未知设备");
}
