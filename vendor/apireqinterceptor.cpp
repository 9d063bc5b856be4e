/*
 * Adds a timestamp and an MD5 signature over that timestamp and a secret to the headers of a
 * request.
 */
#include "vendor/apireqinterceptor.h"

#include <QCryptographicHash>

#include <chrono>

ApiReqInterceptor::ApiReqInterceptor(QString secret, MicrosNow now)
    : m_secret(std::move(secret))
    , m_now(std::move(now))
{
    // A caller may pass its own time source; an empty one would throw when called, so the system
    // clock steps in.
    if (!m_now) {
        m_now = [] {
            using namespace std::chrono;
            return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
        };
    }
}

void ApiReqInterceptor::onRequest(HttpClientRequest& request) const
{
    // Read once, so the header and the signed text carry the same time.
    const QString ts = QString::number(m_now());
    request.setHeader(QByteArrayLiteral("authorization"), QByteArray());
    request.setHeader(QByteArrayLiteral("timestamp"), ts.toUtf8());
    request.setHeader(QByteArrayLiteral("sign"), generateMD5(ts + QLatin1Char(',') + m_secret).toUtf8());
}

QString ApiReqInterceptor::generateMD5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}
