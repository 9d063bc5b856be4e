#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

// One candidate address to serve on: an interface and, except when read
// back from the settings (name only), one of its IPv4 addresses.
class ServerAddressItem
{
public:
    ServerAddressItem() = default;
    ServerAddressItem(QString interfaceName, std::optional<QHostAddress> address);

    const QString& interfaceName() const { return m_interfaceName; }
    const std::optional<QHostAddress>& address() const { return m_address; }
    // Dotted-decimal text of the address, "" when there is none.
    QString addressText() const;

    bool operator==(const ServerAddressItem& other) const;

private:
    QString m_interfaceName;
    std::optional<QHostAddress> m_address;
};
