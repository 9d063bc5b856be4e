#pragma once

#include <QString>

// Lifecycle of the node's server socket.
enum class EServerState { ESS_NONE, ESS_Starting, ESS_Started, ESS_Stopping, ESS_Stopped };

// "EServerState." followed by the value name, as logs and the UI show it.
QString toString(EServerState state);
