/*
 * Carries one request from its headers to its queued answer, between the library's callbacks and
 * handlers that are coroutines. start() goes by the endpoint kind and may answer at once;
 * process() then takes the body piece by piece, and a call without data marks its end. Work that
 * may wait goes through run() and drive(), which suspend the connection while a step is pending. A
 * step's response is kept in m_answer until the body is in, and answer() sends it. A shared_ptr
 * must own the exchange, as a running step keeps it alive past detach().
 */
#include "http/server/httpexchange.h"

#include "core/logutils.h"
#include "http/server/gziputils.h"

#include <microhttpd.h>

#include <unistd.h>

#include <algorithm>

namespace {
void freeBody(void* body)
{
    delete static_cast<QByteArray*>(body);
}

// A path as the log may keep it: its first two segments. Further ones may
// carry a ticket or a name that is nobody else's business.
QString loggedPath(const QString& path)
{
    // "/a/b/c" becomes "/a/b/…". For "/a" the inner search gives -1, so the outer one starts at 0
    // and finds the leading slash; hence the test for <= 0.
    const qsizetype third = path.indexOf(QLatin1Char('/'), path.indexOf(QLatin1Char('/'), 1) + 1);
    return third <= 0 ? path : path.left(third) + QStringLiteral("/…");
}
}

// The accept-encoding value and the log path are copied out because finish() may move m_request
// away. Both are read from m_request, not from the moved-from parameter, so m_request must be
// declared before them.
HttpExchange::HttpExchange(MHD_Connection* connection, HttpRequest request,
    std::shared_ptr<const HttpEndpoint> endpoint, const HttpServerLimits& limits,
    std::weak_ptr<const Server> server)
    : m_connection(connection)
    , m_server(std::move(server))
    , m_request(std::move(request))
    , m_endpoint(std::move(endpoint))
    , m_maxCollectedBody(limits.maxCollectedBody)
    , m_maxFormParts(limits.maxFormParts)
    , m_maxFormFieldBytes(limits.maxFormFieldBytes)
    , m_acceptEncoding(m_request.header("accept-encoding"))
    , m_loggedPath(loggedPath(m_request.path))
{
}

HttpExchange::~HttpExchange() = default;

HttpExchange::Verdict HttpExchange::start()
{
    // Factories may throw, and an exception must not pass through the C library that called.
    try {
        switch (m_endpoint->kind()) {
        case HttpEndpoint::Kind::Collected: {
            bool ok = false;
            // Without a readable length ok is false, and process() enforces the cap as the body
            // grows.
            const qint64 length = m_request.header("content-length").toLongLong(&ok);
            if (ok && length > m_maxCollectedBody)
                return answerNow(HttpResponse::refusal(413));
            return true;
        }
        case HttpEndpoint::Kind::Stream: {
            auto started = m_endpoint->streamFactory()(m_request);
            if (auto* response = std::get_if<HttpResponse>(&started))
                return answerNow(std::move(*response));
            m_streamSink = std::move(std::get<std::unique_ptr<HttpBodySink>>(started));
            // An empty pointer from the factory gives a 500, so later code can use the sink
            // unchecked.
            return m_streamSink ? true : answerNow(HttpResponse::refusal(500));
        }
        case HttpEndpoint::Kind::MultipartForm: {
            auto started = m_endpoint->multipartFactory()(m_request);
            if (auto* response = std::get_if<HttpResponse>(&started))
                return answerNow(std::move(*response));
            m_formSink = std::move(std::get<std::unique_ptr<MultipartFormSink>>(started));
            if (!m_formSink)
                return answerNow(HttpResponse::refusal(500));
            m_formParser
                = std::make_unique<MultipartFormParser>(m_connection, m_maxFormParts, m_maxFormFieldBytes);
            return m_formParser->isValid() ? true : answerNow(m_formSink->onFormFailure(400));
        }
        }
    } catch (const std::exception& e) {
        LogUtils::e(QStringLiteral("request %1 failed: %2").arg(m_loggedPath, QString::fromUtf8(e.what())));
    } catch (...) {
        LogUtils::e(QStringLiteral("request %1 failed").arg(m_loggedPath));
    }
    return answerNow(HttpResponse::refusal(500));
}

// Takes a piece whole: *size is set to 0, which tells the library that nothing is left over.
// Returning false makes it close the connection.
HttpExchange::Verdict HttpExchange::process(const char* data, size_t* size)
{
    // After resumeForShutdown() a call can come in while a step still runs; a second step must not
    // start beside it.
    if (m_answered || m_busy) {
        *size = 0;
        return true;
    }
    if (*size > 0) {
        const qsizetype length = qsizetype(*size);
        *size = 0;
        // The library sends no answer before the whole body is in. After a
        // refusal the rest is read and dropped; nothing more is parsed or
        // passed on, and the refusal goes out at the end.
        if (m_answer || m_finishing)
            return true;
        switch (m_endpoint->kind()) {
        case HttpEndpoint::Kind::Collected:
            // Only a body without a length gets here; it cannot be answered
            // in mid-body, so the connection is dropped.
            if (m_request.body.size() + length > m_maxCollectedBody)
                return false;
            m_request.body.append(data, length);
            return true;
        case HttpEndpoint::Kind::Stream: {
            auto full = gather(QByteArrayView(data, length));
            if (!full)
                return true;
            return run([this, chunk = std::move(*full)] { return streamChunk(chunk); });
        }
        case HttpEndpoint::Kind::MultipartForm: {
            // Parsed now, while the library's buffer is valid.
            auto parsed = m_formParser->feed(QByteArrayView(data, length));
            // On a parse failure the events found before it still go to the sink, followed by the
            // status.
            const int status = m_formParser->failureStatus();
            auto events = formEventsAfterBatch(std::move(parsed), status != 0);
            if (events.empty() && status == 0)
                return true;
            return run([this, events = std::move(events), status] { return formEvents(events, status); });
        }
        }
        return false;
    }
    // The body is in: an answer kept from a refusal, or from a finish() that had to wait, goes out
    // now.
    if (m_answer)
        return answer();
    if (m_finishing)
        return true;
    // Set before the step starts, since run() sends an answer in the same call only when this is
    // set.
    m_finishing = true;
    return run([this] { return finish(); });
}

// A step still running finds m_alive false when it ends and leaves the connection alone.
void HttpExchange::detach()
{
    m_alive = false;
    m_suspended = false;
    // The parser may look at the connection, which goes away now.
    m_formParser.reset();
}

void HttpExchange::lookAgain()
{
    // A paused connection is looked at when it resumes anyway. A resumed
    // one is taken up again as ready to read.
    if (!m_alive || m_suspended)
        return;
    MHD_suspend_connection(m_connection);
    MHD_resume_connection(m_connection);
}

// The library wants no connection left suspended when it is stopped. Clearing the flag keeps a
// step that ends later from resuming a second time.
void HttpExchange::resumeForShutdown()
{
    if (m_suspended) {
        m_suspended = false;
        MHD_resume_connection(m_connection);
    }
}

HttpExchange::Verdict HttpExchange::run(Step step)
{
    // Started, not awaited: it resumes the connection itself when it ends.
    drive(shared_from_this(), std::move(step));
    // A step that did not have to wait has cleared m_busy by now, and the connection need not be
    // suspended. A refusal in mid-body stays in m_answer until the last call.
    if (m_busy) {
        MHD_suspend_connection(m_connection);
        m_suspended = true;
        return true;
    }
    return m_answer && m_finishing ? answer() : true;
}

// self and step are parameters so that they live in the coroutine's frame: the exchange and the
// data the step captured must outlast its waits.
QCoro::Task<> HttpExchange::drive(std::shared_ptr<HttpExchange> self, Step step)
{
    self->m_busy = true;
    std::optional<HttpResponse> result;
    try {
        result = co_await step();
    } catch (const std::exception& e) {
        LogUtils::e(
            QStringLiteral("request %1 failed: %2").arg(self->m_loggedPath, QString::fromUtf8(e.what())));
        result = HttpResponse::refusal(500);
    } catch (...) {
        LogUtils::e(QStringLiteral("request %1 failed").arg(self->m_loggedPath));
        result = HttpResponse::refusal(500);
    }
    self->m_busy = false;
    if (!self->m_alive)
        co_return;
    // An empty result means go on.
    if (result)
        self->m_answer = std::move(result);
    if (self->m_suspended) {
        self->m_suspended = false;
        MHD_resume_connection(self->m_connection);
        if (auto server = self->m_server.lock())
            server->wake();
    }
}

// Keeps content in order with the part boundaries. Pure content is gathered into batches; once a
// Begin or End is among the events, the batch goes in front of them: 10 batched bytes before Data,
// End give Data (10 bytes), Data, End.
std::vector<MultipartFormParser::Event> HttpExchange::formEventsAfterBatch(
    std::vector<MultipartFormParser::Event> events, bool final)
{
    using Event = MultipartFormParser::Event;
    // True for no events as well, so a final call with none still hands out the batch.
    const bool contentOnly = std::all_of(
        events.cbegin(), events.cend(), [](const Event& event) { return event.type == Event::Type::Data; });
    if (contentOnly) {
        std::vector<Event> ready;
        for (const Event& event : events) {
            if (auto full = gather(event.data))
                ready.push_back(Event { Event::Type::Data, {}, std::move(*full) });
        }
        if (final && !m_batch.isEmpty())
            ready.push_back(Event { Event::Type::Data, {}, std::exchange(m_batch, {}) });
        return ready;
    }
    if (!m_batch.isEmpty())
        events.insert(events.begin(), Event { Event::Type::Data, {}, std::exchange(m_batch, {}) });
    return events;
}

// Returns the old batch when the piece would overflow it, else nothing; the piece itself stays
// here, so finish() must pass on the rest. If the limit were 100, a batch of 60 and a piece of 50
// would give back the 60 and leave 50. A piece above the limit is not split.
std::optional<QByteArray> HttpExchange::gather(QByteArrayView piece)
{
    std::optional<QByteArray> full;
    if (!m_batch.isEmpty() && m_batch.size() + piece.size() > kBodyBatch)
        full = std::exchange(m_batch, {});
    // One allocation a batch: growing it piece by piece cost more than the
    // rest of an upload.
    if (m_batch.isEmpty())
        m_batch.reserve(std::max(kBodyBatch, piece.size()));
    m_batch.append(piece);
    return full;
}

QCoro::Task<std::optional<HttpResponse>> HttpExchange::streamChunk(QByteArray chunk)
{
    co_return co_await m_streamSink->onData(std::move(chunk));
}

QCoro::Task<std::optional<HttpResponse>> HttpExchange::formEvents(
    std::vector<MultipartFormParser::Event> events, int failureStatus)
{
    // A refusal by the sink wins over the parser's failure.
    if (auto refusal = co_await passFormEvents(std::move(events)))
        co_return refusal;
    if (failureStatus != 0)
        co_return m_formSink->onFormFailure(failureStatus);
    co_return std::nullopt;
}

QCoro::Task<std::optional<HttpResponse>> HttpExchange::passFormEvents(
    std::vector<MultipartFormParser::Event> events)
{
    for (auto& event : events) {
        // The connection may have gone during the last wait; the sink then gets no more events.
        if (!m_alive)
            co_return std::nullopt;
        std::optional<HttpResponse> refusal;
        switch (event.type) {
        case MultipartFormParser::Event::Type::Begin:
            refusal = co_await m_formSink->onPartBegin(std::move(event.part));
            break;
        case MultipartFormParser::Event::Type::Data:
            refusal = co_await m_formSink->onPartData(std::move(event.data));
            break;
        case MultipartFormParser::Event::Type::End:
            refusal = co_await m_formSink->onPartEnd();
            break;
        }
        if (refusal)
            co_return refusal;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<HttpResponse>> HttpExchange::finish()
{
    switch (m_endpoint->kind()) {
    case HttpEndpoint::Kind::Collected:
        // Moved, so that a large body is not copied.
        co_return co_await m_endpoint->handler()(std::move(m_request));
    case HttpEndpoint::Kind::Stream:
        // What gather() still holds has to reach the sink before onEnd().
        if (!m_batch.isEmpty()) {
            if (auto refusal = co_await streamChunk(std::exchange(m_batch, {})))
                co_return refusal;
            if (!m_alive)
                co_return std::nullopt;
        }
        co_return co_await m_streamSink->onEnd();
    case HttpEndpoint::Kind::MultipartForm: {
        auto events = formEventsAfterBatch(m_formParser->finish(), true);
        // The status is read before the first wait, because detach() may destroy the parser during
        // it.
        if (auto refusal = co_await formEvents(std::move(events), m_formParser->failureStatus()))
            co_return refusal;
        if (!m_alive)
            co_return std::nullopt;
        co_return co_await m_formSink->onEnd();
    }
    }
    co_return HttpResponse::refusal(500);
}

HttpExchange::Verdict HttpExchange::answerNow(HttpResponse response)
{
    m_answer = std::move(response);
    return answer();
}

// m_answer must hold a response. Setting m_answered makes later process() calls do nothing.
HttpExchange::Verdict HttpExchange::answer()
{
    HttpResponse response = std::move(*m_answer);
    m_answer.reset();
    m_answered = true;
    if (response.compressible()) {
        // Set even when the body goes out plain: a cache must not hand one form to a client that
        // asked for the other.
        response.setHeader("vary", "Accept-Encoding");
        if (GzipUtils::acceptsGzip(m_acceptEncoding))
            response.compressBody();
    }
    MHD_Response* reply = nullptr;
    if (response.isFile()) {
        // The reply takes the descriptor over and closes it when destroyed; it is closed here only
        // if no reply could be made.
        const int fd = response.takeFileDescriptor();
        reply = MHD_create_response_from_fd_at_offset64(response.fileSize(), fd, response.fileOffset());
        if (!reply && fd >= 0)
            ::close(fd);
    } else {
        auto* body = new QByteArray(response.body());
        // constData: the body is shared with the response, and data() would
        // copy it; the library only reads it.
        reply = MHD_create_response_from_buffer_with_free_callback_cls(
            size_t(body->size()), const_cast<char*>(body->constData()), &freeBody, body);
        if (!reply)
            delete body;
    }
    if (!reply)
        return false;
    for (const auto& [name, value] : response.headers()) {
        // The library writes the length from the body it sends.
        if (name.compare("content-length", Qt::CaseInsensitive) != 0)
            MHD_add_response_header(reply, name.constData(), value.constData());
    }
    if (const auto server = m_server.lock(); server && server->closeAfterAnswer(m_request.clientAddress))
        MHD_add_response_header(reply, "Connection", "close");
    const bool queued = MHD_queue_response(m_connection, unsigned(response.status()), reply) == MHD_YES;
    // Gives up this side's reference; a queued reply lives on until it is sent.
    MHD_destroy_response(reply);
    return queued;
}
