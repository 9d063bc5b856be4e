/*
 * Turns a ConnectivityState into a fixed lower-case word, the same as its enumerator.
 */
#include "platform/connectivity.h"

QString connectivityStateName(ConnectivityState state)
{
    switch (state) {
    case ConnectivityState::wifi: return QStringLiteral("wifi");
    case ConnectivityState::ethernet: return QStringLiteral("ethernet");
    case ConnectivityState::mobile: return QStringLiteral("mobile");
    case ConnectivityState::vpn: return QStringLiteral("vpn");
    case ConnectivityState::bluetooth: return QStringLiteral("bluetooth");
    case ConnectivityState::other: return QStringLiteral("other");
    case ConnectivityState::none: return QStringLiteral("none");
    }
    // Reached only by a value outside the enumerators; leaving out a default label lets compilers
    // warn about a missing case.
    return QStringLiteral("other");
}
