#pragma once

#include <QObject>
#include <QString>

enum class ConnectivityState { wifi, ethernet, mobile, vpn, bluetooth, other, none };

QString connectivityStateName(ConnectivityState state);

// The system's connectivity state and its change events, delivered on the
// main event loop. Watchers connect with themselves as context, so one that
// goes is never called again.
class Connectivity : public QObject
{
    Q_OBJECT

public:
    virtual ConnectivityState check() = 0;

Q_SIGNALS:
    void stateChanged(ConnectivityState state);
};

// A connectivity that never changes; used when the interface list is given
// on the command line, since the real system's state says nothing about it.
class StaticConnectivity : public Connectivity
{
public:
    explicit StaticConnectivity(ConnectivityState state) : m_state(state) {}
    ConnectivityState check() override { return m_state; }

private:
    ConnectivityState m_state;
};
