#pragma once

#include <QString>

#include <functional>

enum class ConnectivityState { wifi, ethernet, mobile, vpn, bluetooth, other, none };

QString connectivityStateName(ConnectivityState state);

// The system's connectivity state and its change events.
class Connectivity
{
public:
    using Listener = std::function<void(ConnectivityState)>;
    virtual ~Connectivity() = default;
    virtual ConnectivityState check() = 0;
    // Events are delivered on the main event loop for the rest of the process.
    virtual void subscribe(Listener listener) = 0;
};

// A connectivity that never changes; used when the interface list is given
// on the command line, since the real system's state says nothing about it.
class StaticConnectivity : public Connectivity
{
public:
    explicit StaticConnectivity(ConnectivityState state) : m_state(state) {}
    ConnectivityState check() override { return m_state; }
    void subscribe(Listener) override {}

private:
    ConnectivityState m_state;
};
