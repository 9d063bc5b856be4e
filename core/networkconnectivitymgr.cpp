/*
 * Passes connectivity events on to a signal and then to the restart callback, after dropping quick
 * repeats of one state. startMonitor() must be called before platform events arrive.
 */
#include "core/networkconnectivitymgr.h"

#include "core/logutils.h"
#include "platform/clock.h"

NetWorkConnectivityMgr::NetWorkConnectivityMgr(
    Connectivity& connectivity, const Clock& clock, RestartServer restartServer, QObject* parent)
    : QObject(parent)
    , m_connectivity(connectivity)
    , m_clock(clock)
    , m_restartServer(std::move(restartServer))
{
}

void NetWorkConnectivityMgr::startMonitor()
{
    // UniqueConnection keeps a second call from delivering each event twice.
    connect(&m_connectivity, &Connectivity::stateChanged, this,
        &NetWorkConnectivityMgr::onConnectivityChanged, Qt::UniqueConnection);
}

void NetWorkConnectivityMgr::onConnectivityChanged(ConnectivityState state)
{
    LogUtils::d(QStringLiteral("connectivity event ") + connectivityStateName(state));
    const qint64 now = m_clock.nowMs();
    // A dropped event does not move the time: after one passes at 0 ms, its repeat at 600 is
    // dropped and that at 1200 passes.
    if (state == m_lastState && now - m_lastEventTimeMs < kFilterMs) {
        LogUtils::d(QStringLiteral("太频繁了，过滤下"));
        return;
    }
    m_lastState = state;
    m_lastEventTimeMs = now;
    Q_EMIT connectivityChanged(state);
    if (state != ConnectivityState::none && state != ConnectivityState::bluetooth && m_restartServer)
        m_restartServer();
}
