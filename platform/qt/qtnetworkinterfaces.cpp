/*
 * Lists the IPv4 addresses of interfaces that are up, one entry per address, so an interface with
 * two addresses appears twice.
 */
#include "platform/qt/qtnetworkinterfaces.h"

#include <QNetworkInterface>

QList<NetworkAddressEntry> QtNetworkInterfaces::ipv4Addresses() const
{
    QList<NetworkAddressEntry> result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        if (!iface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            // Leaves out loopback (127.x.x.x) and link-local (169.254.x.x) addresses along with
            // IPv6.
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal())
                continue;
            result.append({ iface.name(), ip });
        }
    }
    return result;
}
