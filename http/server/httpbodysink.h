#pragma once

#include "http/server/httpresponse.h"

#include <qcoro/qcorotask.h>

#include <optional>

// Receives a request body piece by piece as it arrives, for routes that
// must not hold a whole body in memory. The connection pauses while a call
// awaits, so the peer is slowed down instead of the body piling up here.
class HttpBodySink
{
public:
    virtual ~HttpBodySink() = default;
    // The next piece, in order. Answering a response refuses the request:
    // nothing more is passed on, the rest of the body is read and dropped
    // (the HTTP library answers only once a whole request is in), and the
    // response goes out then.
    virtual QCoro::Task<std::optional<HttpResponse>> onData(QByteArray chunk) = 0;
    // After the last piece: the answer.
    virtual QCoro::Task<HttpResponse> onEnd() = 0;
};
