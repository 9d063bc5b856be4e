#pragma once

#include <QString>

// The single-instance pipe name; a node with its own data folder gets a
// name of its own, so that several test nodes can run side by side.
QString singleInstanceName(const QString& dataDir);
