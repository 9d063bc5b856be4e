#pragma once

#include <QString>

// Console-only error line for code that runs before the log is set up.
namespace BaseLogUtils {
void e(const QString& tag, const QString& message);
}
