#pragma once

#include "platform/connectivity.h"

#include <QList>

// Connectivity through QNetworkInformation. Where the system offers no
// backend the state reads "other" (unknown but not offline) and never changes.
class QtConnectivity : public Connectivity
{
public:
    QtConnectivity();
    ConnectivityState check() override;
    void subscribe(Listener listener) override;

private:
    void notify();
    bool m_hasBackend = false;
    QList<Listener> m_listeners;
};
