#pragma once

#include "core/comexeresult.h"

#include <QString>

// Connection codes: an IPv4 address as a number written in base 26 with
// the letters a–z, least significant letter first.
namespace IPUtils {
// "" when the text is not four dot-separated integers.
QString ipStrToCode(const QString& ip);
// Fails with "解析错误" for 8 or more characters, anything but a–z, or a
// value beyond 255.255.255.255.
ComExeResult<QString> codeToIPStr(const QString& code);
}
