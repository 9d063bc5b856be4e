/*
 * Turns an IPv4 address into one number and writes it in base 26, and reads such a code back; both
 * directions take the least significant letter first.
 */
#include "peers/iputils.h"

#include <QStringList>

namespace IPUtils {
QString ipStrToCode(const QString& ip)
{
    const QStringList parts = ip.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return {};
    // Parts outside 0–255 are used as they are; the sum may then exceed 32 bits.
    qint64 value = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const qint64 number = part.toLongLong(&ok);
        if (!ok)
            return {};
        value = value * 256 + number;
    }
    QString code;
    while (value > 0) {
        code += QChar(u'a' + int(value % 26));
        value /= 26;
    }
    return code;
}

ComExeResult<QString> codeToIPStr(const QString& code)
{
    const auto parseError = ComExeResult<QString>::error(CommonError::make(CommonErrors::kGeneric, QStringLiteral("解析错误")));
    // Seven letters cover all 32 bits, and the cap keeps the sum and weight far from overflowing.
    if (code.size() >= 8)
        return parseError;
    quint64 value = 0;
    quint64 weight = 1;
    for (const QChar c : code) {
        if (c < QLatin1Char('a') || c > QLatin1Char('z'))
            return parseError;
        value += quint64(c.unicode() - u'a') * weight;
        weight *= 26;
    }
    if ((value >> 24) >= 256)
        return parseError;
    return ComExeResult<QString>::ok(QStringLiteral("%1.%2.%3.%4")
                                         .arg(value >> 24)
                                         .arg((value >> 16) & 0xff)
                                         .arg((value >> 8) & 0xff)
                                         .arg(value & 0xff));
}
}
