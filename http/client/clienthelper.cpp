/*
 * Builds HTTP clients from a set of options or from just a base URL and an interceptor, and maps
 * the kind of a transport failure to a fixed Chinese message, which wrapTransportError() puts into
 * a failed result.
 */
#include "http/client/clienthelper.h"

namespace {
const QString kConnectTimeoutMsg = QStringLiteral("连接超时");
const QString kSendTimeoutMsg = QStringLiteral("发送请求超时");
const QString kReceiveTimeoutMsg = QStringLiteral("请求返回超时");
const QString kBadResponseMsg = QStringLiteral("服务器访问异常");
const QString kCancelMsg = QStringLiteral("请求取消");
const QString kUnknownErrorMsg = QStringLiteral("未知错误");
}

namespace ClientHelper {
std::unique_ptr<HttpClient> createClient(HttpClientOptions options)
{
    return std::make_unique<HttpClient>(std::move(options));
}

std::unique_ptr<HttpClient> createSimpleClient(QString baseUrl, RequestInterceptor interceptor)
{
    return std::make_unique<HttpClient>(
        HttpClientOptions { .baseUrl = std::move(baseUrl) }, std::move(interceptor));
}

QString transportErrorMessage(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::ConnectTimeout:
        return kConnectTimeoutMsg;
    case HttpErrorKind::SendTimeout:
        return kSendTimeoutMsg;
    case HttpErrorKind::ReceiveTimeout:
        return kReceiveTimeoutMsg;
    case HttpErrorKind::BadResponse:
        return kBadResponseMsg;
    case HttpErrorKind::Cancel:
        return kCancelMsg;
    // These kinds share the unknown-error text. They are listed in place of a default label, so a
    // compiler can warn when a newly added kind is not handled here.
    case HttpErrorKind::ConnectFailed:
    case HttpErrorKind::TooLarge:
    case HttpErrorKind::Other:
    case HttpErrorKind::Local:
        break;
    }
    return kUnknownErrorMsg;
}
}
