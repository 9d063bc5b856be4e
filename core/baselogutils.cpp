/*
 * Writes one UTF-8 line to stderr and flushes it at once.
 */
#include "core/baselogutils.h"

#include <cstdio>

namespace BaseLogUtils {
void e(const QString& tag, const QString& message)
{
    const QByteArray line = (tag + QStringLiteral("#error#") + message).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
}
