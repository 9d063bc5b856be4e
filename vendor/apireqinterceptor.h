#pragma once

#include "http/client/httpclientrequest.h"

#include <QString>

#include <functional>

// Signs every request of a client: "authorization" (empty), "timestamp"
// (microseconds since 1970) and "sign", the MD5 of timestamp + "," + the
// secret shared with the service.
class ApiReqInterceptor
{
public:
    using MicrosNow = std::function<qint64()>;

    explicit ApiReqInterceptor(QString secret, MicrosNow now = {});

    void onRequest(HttpClientRequest& request) const;
    // 32 lower-case hex digits of the MD5 of the text's UTF-8 bytes.
    static QString generateMD5(const QString& text);

private:
    QString m_secret;
    MicrosNow m_now;
};
