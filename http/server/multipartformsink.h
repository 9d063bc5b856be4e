#pragma once

#include "http/server/httpresponse.h"

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <optional>

// One part of a multipart/form-data body, as its headers describe it.
struct HttpFormPart
{
    QByteArray name;
    // Only file parts carry a file name (possibly an empty one).
    bool hasFilename = false;
    QByteArray filename;
    QByteArray contentType;
};

// Receives a multipart/form-data body part by part as it is parsed. Each
// call may await; the connection pauses meanwhile. Any call may answer a
// response, which refuses the request: nothing more is parsed or passed on,
// the rest of the body is read and dropped (the HTTP library answers only
// once a whole request is in), and the response goes out then.
class MultipartFormSink
{
public:
    virtual ~MultipartFormSink() = default;
    virtual QCoro::Task<std::optional<HttpResponse>> onPartBegin(HttpFormPart part) = 0;
    // The next piece of the current part's content.
    virtual QCoro::Task<std::optional<HttpResponse>> onPartData(QByteArray data) = 0;
    virtual QCoro::Task<std::optional<HttpResponse>> onPartEnd() = 0;
    // After the last part: the answer.
    virtual QCoro::Task<HttpResponse> onEnd() = 0;
    // The answer to a body that is not a well-formed form (400) or breaks a
    // form limit (413), in place of the server's plain refusal.
    virtual HttpResponse onFormFailure(int status) { return HttpResponse::refusal(status); }
};
