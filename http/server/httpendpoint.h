#pragma once

#include "http/server/httpbodysink.h"
#include "http/server/httprequest.h"
#include "http/server/httpresponse.h"
#include "http/server/multipartformsink.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <variant>

// A handler that gets the request with its whole body (bounded by the
// server's body cap) and answers once.
using HttpHandler = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;
// Called when the headers are in, before any of the body is read: answers
// at once (the body is then never read) or hands back the sink for it.
using HttpStreamFactory
    = std::function<std::variant<HttpResponse, std::unique_ptr<HttpBodySink>>(HttpRequest)>;
using MultipartFormFactory
    = std::function<std::variant<HttpResponse, std::unique_ptr<MultipartFormSink>>(HttpRequest)>;

// How a route takes its body and answers: collected whole and handed to a
// handler (the common case, and what a plain lambda converts to), streamed
// raw to a sink, or parsed as multipart/form-data part by part.
class HttpEndpoint
{
public:
    enum class Kind { Collected, Stream, MultipartForm };

    template <typename F,
        typename = std::enable_if_t<std::is_invocable_r_v<QCoro::Task<HttpResponse>, F, HttpRequest>>>
    HttpEndpoint(F handler)
        : m_kind(Kind::Collected)
        , m_handler(std::move(handler))
    {
    }
    static HttpEndpoint stream(HttpStreamFactory factory);
    static HttpEndpoint multipartForm(MultipartFormFactory factory);

    Kind kind() const { return m_kind; }
    const HttpHandler& handler() const { return m_handler; }
    const HttpStreamFactory& streamFactory() const { return m_streamFactory; }
    const MultipartFormFactory& multipartFactory() const { return m_multipartFactory; }

private:
    HttpEndpoint() = default;

    Kind m_kind = Kind::Collected;
    HttpHandler m_handler;
    HttpStreamFactory m_streamFactory;
    MultipartFormFactory m_multipartFactory;
};
