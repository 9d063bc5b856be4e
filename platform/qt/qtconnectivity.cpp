#include "platform/qt/qtconnectivity.h"

#include <QNetworkInformation>
#include <QObject>

QtConnectivity::QtConnectivity()
{
    m_hasBackend = QNetworkInformation::loadDefaultBackend();
    if (!m_hasBackend)
        return;
    auto* info = QNetworkInformation::instance();
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, [this] { notify(); });
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, [this] { notify(); });
}

ConnectivityState QtConnectivity::check()
{
    auto* info = m_hasBackend ? QNetworkInformation::instance() : nullptr;
    if (!info)
        return ConnectivityState::other;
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

void QtConnectivity::subscribe(Listener listener)
{
    m_listeners.append(std::move(listener));
}

void QtConnectivity::notify()
{
    const ConnectivityState state = check();
    for (const Listener& listener : std::as_const(m_listeners))
        listener(state);
}
