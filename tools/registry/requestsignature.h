#pragma once

#include "http/server/httprequest.h"

#include <QString>

// The signature a signing client puts on its requests: header "timestamp"
// (microseconds since 1970, decimal) and header "sign", the lower-case hex
// MD5 of timestamp + "," + the shared secret. Unsigned requests are allowed;
// a request that carries either header must carry both, correctly, with a
// time close to ours, so that a captured request cannot be replayed later.
class RequestSignature
{
public:
    enum class Verdict { Unsigned, Valid, Invalid, Stale };

    static constexpr qint64 kMaxSkewUs = 5LL * 60 * 1000 * 1000;

    static Verdict check(const HttpRequest& request, const QString& secret, qint64 nowUs);
    // The "sign" value for that timestamp.
    static QByteArray sign(const QByteArray& timestamp, const QString& secret);
};
