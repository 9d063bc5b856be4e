#pragma once

#include "http/client/httpclient.h"
#include "http/client/httpresult.h"

#include <memory>

// Makes configured client instances and turns the client's transport
// failures into the messages users see.
namespace ClientHelper {
// ClientHelper::createClient({ .baseUrl = url, .cTimeout = 2000, ... });
// every time-out defaults to 45000 ms.
std::unique_ptr<HttpClient> createClient(HttpClientOptions options = {});
// All time-outs 45000 ms; the interceptor sees and may change every
// request before it is sent.
std::unique_ptr<HttpClient> createSimpleClient(QString baseUrl, RequestInterceptor interceptor = {});

QString transportErrorMessage(HttpErrorKind kind);

// Code -1, code text "", the message of the failure's kind, no data.
template <typename T = QString> HttpResult<T> wrapTransportError(const HttpError& error)
{
    return HttpResult<T> { -1, QString(), transportErrorMessage(error.kind), std::nullopt, error.kind };
}
}
