#pragma once

#include "platform/connectivity.h"

// Connectivity through QNetworkInformation. Where the system offers no
// backend the state reads "other" (unknown but not offline) and never changes.
class QtConnectivity : public Connectivity
{
public:
    QtConnectivity();
    ConnectivityState check() override;

private:
    void notify();
    bool m_hasBackend = false;
};
