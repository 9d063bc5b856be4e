#pragma once

#include "platform/connectivity.h"

#include <QObject>

#include <functional>

class Clock;

// Restarts the node's server when the network changes, so that it always
// listens on a current address. Views watch connectivityChanged.
class NetWorkConnectivityMgr : public QObject
{
    Q_OBJECT

public:
    using RestartServer = std::function<void()>;

    NetWorkConnectivityMgr(Connectivity& connectivity, const Clock& clock, RestartServer restartServer,
        QObject* parent = nullptr);

    ConnectivityState check() { return m_connectivity.check(); }
    void startMonitor();
    void onConnectivityChanged(ConnectivityState state);

    // Repeats of one state closer than this are system noise.
    static constexpr qint64 kFilterMs = 1000;

Q_SIGNALS:
    // A change that passed the noise filter.
    void connectivityChanged(ConnectivityState state);

private:
    Connectivity& m_connectivity;
    const Clock& m_clock;
    RestartServer m_restartServer;
    ConnectivityState m_lastState = ConnectivityState::none;
    qint64 m_lastEventTimeMs = 0;
};
