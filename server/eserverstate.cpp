/*
 * Names each server state; the switch has no default, so compilers can warn about a state without
 * a name, and a value outside the enum ends in an empty string.
 */
#include "server/eserverstate.h"

QString toString(EServerState state)
{
    switch (state) {
    case EServerState::ESS_NONE:
        return QStringLiteral("EServerState.ESS_NONE");
    case EServerState::ESS_Starting:
        return QStringLiteral("EServerState.ESS_Starting");
    case EServerState::ESS_Started:
        return QStringLiteral("EServerState.ESS_Started");
    case EServerState::ESS_Stopping:
        return QStringLiteral("EServerState.ESS_Stopping");
    case EServerState::ESS_Stopped:
        return QStringLiteral("EServerState.ESS_Stopped");
    }
    return {};
}
