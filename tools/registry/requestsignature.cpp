/*
 * Classifies a request by its two headers. With neither it is unsigned; otherwise the timestamp's
 * form, the signature and the age are checked in that order, and the first failure decides. Stale
 * is therefore returned only for a correctly signed timestamp.
 */
#include "tools/registry/requestsignature.h"

#include <QCryptographicHash>

RequestSignature::Verdict RequestSignature::check(
    const HttpRequest& request, const QString& secret, qint64 nowUs)
{
    if (!request.hasHeader("sign") && !request.hasHeader("timestamp"))
        return Verdict::Unsigned;
    const QByteArray timestamp = request.header("timestamp");
    // 19 digits always fit a qint64.
    if (timestamp.isEmpty() || timestamp.size() > 18)
        return Verdict::Invalid;
    // Signs and spaces are refused here, so toLongLong below gets plain digits only.
    for (const char c : timestamp) {
        if (c < '0' || c > '9')
            return Verdict::Invalid;
    }
    const QByteArray expected = sign(timestamp, secret);
    const QByteArray given = request.header("sign");
    // Compared in full whatever differs, so the time taken tells nothing.
    if (given.size() != expected.size())
        return Verdict::Invalid;
    char difference = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= char(given[i] ^ expected[i]);
    if (difference != 0)
        return Verdict::Invalid;
    // The limit is inclusive and works both ways: 300,000,000 microseconds early or late still
    // passes, one more is Stale.
    if (qAbs(nowUs - timestamp.toLongLong()) > kMaxSkewUs)
        return Verdict::Stale;
    return Verdict::Valid;
}

QByteArray RequestSignature::sign(const QByteArray& timestamp, const QString& secret)
{
    return QCryptographicHash::hash(timestamp + ',' + secret.toUtf8(), QCryptographicHash::Md5).toHex();
}
