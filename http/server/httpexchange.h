#pragma once

#include "http/server/httpendpoint.h"
#include "http/server/httprequest.h"
#include "http/server/httpresponse.h"
#include "http/server/httpserverlimits.h"
#include "http/server/multipartformparser.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

struct MHD_Connection;

// One request on one connection, from its headers to its answer: takes the
// body the way the route wants it, runs the route's coroutines and pauses
// the connection while they await. Lives while the request does, or longer
// when a handler is still running after the peer went away; its answer is
// then dropped.
class HttpExchange : public std::enable_shared_from_this<HttpExchange>
{
public:
    // What the server tells the library after each call: go on (true) or
    // drop the connection (false).
    using Verdict = bool;

    // What an exchange asks of its server, which may be gone before it.
    struct Server
    {
        // Run the library soon, after a resume.
        std::function<void()> wake;
        // Close the connection after this answer instead of keeping it
        // alive, to make room.
        std::function<bool(const QHostAddress& peer)> closeAfterAnswer;
    };

    HttpExchange(MHD_Connection* connection, HttpRequest request,
        std::shared_ptr<const HttpEndpoint> endpoint, const HttpServerLimits& limits,
        std::weak_ptr<const Server> server);
    ~HttpExchange();

    // The first call, with the headers in.
    Verdict start();
    // Each later call: a piece of the body (size > 0) or its end (size 0).
    Verdict process(const char* data, size_t* size);
    // The library is done with the request (answered, failed or shut down).
    void detach();
    bool isSuspended() const { return m_suspended; }
    // Makes the library look at the socket again. It reads an
    // edge-triggered socket only on new events, so the rest of a body that
    // was already waiting when the peer hung up would sit unread until the
    // idle time-out, holding the request's files.
    void lookAgain();
    // Lets the library close a paused connection at shutdown.
    void resumeForShutdown();

private:
    using Step = std::function<QCoro::Task<std::optional<HttpResponse>>()>;

    // Runs one step; pauses the connection if it awaits.
    Verdict run(Step step);
    static QCoro::Task<> drive(std::shared_ptr<HttpExchange> self, Step step);
    QCoro::Task<std::optional<HttpResponse>> streamChunk(QByteArray chunk);
    // Adds a piece of content to the batch; a batch that the piece would
    // overflow comes back, full.
    std::optional<QByteArray> gather(QByteArrayView piece);
    // The form events of a piece, behind the content gathered before them;
    // none while a part's content is still being gathered.
    std::vector<MultipartFormParser::Event> formEventsAfterBatch(
        std::vector<MultipartFormParser::Event> events, bool final);
    // Hands parsed parts to the sink; then a parse failure, if any, answers.
    QCoro::Task<std::optional<HttpResponse>> formEvents(std::vector<MultipartFormParser::Event> events,
                                                        int failureStatus);
    QCoro::Task<std::optional<HttpResponse>> passFormEvents(std::vector<MultipartFormParser::Event> events);
    QCoro::Task<std::optional<HttpResponse>> finish();
    Verdict answer();
    Verdict answerNow(HttpResponse response);

    MHD_Connection* m_connection;
    std::weak_ptr<const Server> m_server;
    HttpRequest m_request;
    std::shared_ptr<const HttpEndpoint> m_endpoint;
    qint64 m_maxCollectedBody;
    int m_maxFormParts;
    qint64 m_maxFormFieldBytes;
    QByteArray m_acceptEncoding;
    // Kept apart: the handler takes the request, and a failure is logged
    // after that.
    QString m_loggedPath;
    std::unique_ptr<HttpBodySink> m_streamSink;
    std::unique_ptr<MultipartFormSink> m_formSink;
    std::unique_ptr<MultipartFormParser> m_formParser;
    // A streamed body, and a form part's content, are passed on in batches
    // of this size. The library reads a socket in pieces of part of its
    // small per-connection pool, and each piece passed on alone would cost
    // the route a round of coroutines and a write of its own. A form's
    // other events (a part begins or ends) go on at once with what was
    // gathered before them.
    static constexpr qsizetype kBodyBatch = 128 * 1024;
    QByteArray m_batch;
    std::optional<HttpResponse> m_answer;
    bool m_alive = true;
    bool m_busy = false;
    bool m_suspended = false;
    bool m_finishing = false;
    bool m_answered = false;
};
