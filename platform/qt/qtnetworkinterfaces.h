#pragma once

#include "platform/networkinterfaces.h"

// The system's interfaces through QNetworkInterface.
class QtNetworkInterfaces : public NetworkInterfaces
{
public:
    QList<NetworkAddressEntry> ipv4Addresses() const override;
};
