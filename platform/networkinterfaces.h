#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

// One IPv4 address of one network interface.
struct NetworkAddressEntry
{
    QString interfaceName;
    QHostAddress address;
};

// The machine's IPv4 addresses as the server may bind them.
class NetworkInterfaces
{
public:
    virtual ~NetworkInterfaces() = default;
    // Interfaces in the order the system reports them, each with its IPv4
    // addresses in order. Implementations over the real system leave out
    // loopback and link-local addresses.
    virtual QList<NetworkAddressEntry> ipv4Addresses() const = 0;
};

// A fixed list, from "--interfaces name=IPv4[,name=IPv4…]"; used as given,
// loopback included, so that test nodes can live on 127.0.0.x.
class StaticNetworkInterfaces : public NetworkInterfaces
{
public:
    explicit StaticNetworkInterfaces(QList<NetworkAddressEntry> entries);
    // False when the text does not parse or names no address.
    static bool parse(const QString& text, QList<NetworkAddressEntry>* out);

    QList<NetworkAddressEntry> ipv4Addresses() const override { return m_entries; }

private:
    QList<NetworkAddressEntry> m_entries;
};
