/*
 * Parses a fixed interface list from text and holds it as given.
 */
#include "platform/networkinterfaces.h"

#include <QStringList>

StaticNetworkInterfaces::StaticNetworkInterfaces(QList<NetworkAddressEntry> entries)
    : m_entries(std::move(entries))
{
}

bool StaticNetworkInterfaces::parse(const QString& text, QList<NetworkAddressEntry>* out)
{
    QList<NetworkAddressEntry> entries;
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // Without a "=" this is -1, with an empty name 0; either refuses the whole text.
        if (eq <= 0)
            return false;
        QHostAddress address;
        if (!address.setAddress(item.mid(eq + 1).trimmed())
            || address.protocol() != QAbstractSocket::IPv4Protocol)
            return false;
        entries.append({ item.left(eq).trimmed(), address });
    }
    // Empty text or only commas end here. out is written only on success.
    if (entries.isEmpty())
        return false;
    *out = entries;
    return true;
}
