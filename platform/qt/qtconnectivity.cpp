/*
 * Turns the system's reachability and transport medium into one ConnectivityState. The constructor
 * loads a backend and wires both change signals to notify(), which runs check() afresh and emits
 * what it finds.
 */
#include "platform/qt/qtconnectivity.h"

#include <QNetworkInformation>

QtConnectivity::QtConnectivity()
{
    m_hasBackend = QNetworkInformation::loadDefaultBackend();
    if (!m_hasBackend)
        return;
    auto* info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, this, &QtConnectivity::notify);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &QtConnectivity::notify);
}

ConnectivityState QtConnectivity::check()
{
    auto* info = m_hasBackend ? QNetworkInformation::instance() : nullptr;
    if (!info)
        return ConnectivityState::other;
    // Reachability is asked first: a disconnected system is none whatever its medium, while local
    // or site reachability goes on to the medium just as online does.
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return ConnectivityState::none;
    case QNetworkInformation::Reachability::Unknown:
        return ConnectivityState::other;
    default:
        break;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet: return ConnectivityState::ethernet;
    case QNetworkInformation::TransportMedium::WiFi: return ConnectivityState::wifi;
    case QNetworkInformation::TransportMedium::Cellular: return ConnectivityState::mobile;
    case QNetworkInformation::TransportMedium::Bluetooth: return ConnectivityState::bluetooth;
    default: return ConnectivityState::other;
    }
}

void QtConnectivity::notify()
{
    // The last state is not remembered, so listeners may get the same one twice running.
    Q_EMIT stateChanged(check());
}
