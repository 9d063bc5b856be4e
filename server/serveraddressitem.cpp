/*
 * Holds an interface name with an optional address, and compares such pairs.
 */
#include "server/serveraddressitem.h"

ServerAddressItem::ServerAddressItem(QString interfaceName, std::optional<QHostAddress> address)
    : m_interfaceName(std::move(interfaceName))
    , m_address(std::move(address))
{
}

QString ServerAddressItem::addressText() const
{
    return m_address ? m_address->toString() : QString();
}

bool ServerAddressItem::operator==(const ServerAddressItem& other) const
{
    // A missing address and a null QHostAddress both have empty text; comparing has_value() as
    // well keeps them apart.
    return m_interfaceName == other.m_interfaceName && m_address.has_value() == other.m_address.has_value()
        && addressText() == other.addressText();
}
