/*
 * Drives the engine over real connections: routing, suspended and throwing handlers, logging,
 * compression and file answers. Most tests add their routes to m_router, call start() and then
 * fetch, while /hello and /echo are used without being added here. One test needs no engine and
 * calls GzipUtils directly.
 */
#include "http/server/gziputils.h"
#include "http/server/httpserverengine.h"

#include "tests/support/enginefixture.h"
#include "tests/support/testutils.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <fcntl.h>

namespace {

TEST_F(EngineTest, RoutesByMethodAndExactPathAndPassesRequest)
{
    m_router.addPost(QStringLiteral("/who"), [](HttpRequest request) -> QCoro::Task<HttpResponse> {
        // Echoes each field back, so one comparison covers them all. The lookup as "x-TOKEN" finds
        // the header sent as "X-Token", and the query "?x=1" must not appear in the path.
        co_return HttpResponse::text(200,
            request.method + ' ' + request.path.toUtf8() + ' ' + request.header("x-TOKEN") + ' '
                + request.clientAddress.toString().toUtf8() + ' ' + request.body);
    });
    start();
    auto response = fetch(RawHttpClient::request("POST", "/who?x=1", { "X-Token: abc" }, "payload"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "POST /who abc 127.0.0.1 payload");

    // The path is registered for POST alone, and a GET gets 404 like an unknown path. The trailing
    // slash in "/hello/" likewise makes it a different path.
    response = fetch(RawHttpClient::request("GET", "/who"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 404);
    response = fetch(RawHttpClient::request("GET", "/hello/"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 404);
}

TEST_F(EngineTest, AwaitingHandlerDoesNotHoldUpOtherConnections)
{
    Gate gate;
    int entered = 0;
    m_router.addGet(QStringLiteral("/slow"), [&](HttpRequest) -> QCoro::Task<HttpResponse> {
        ++entered;
        // Suspends until the gate emits opened, which the test triggers only after the second
        // connection has its answer.
        co_await qCoro(&gate, &Gate::opened);
        co_return HttpResponse::text(200, "slow");
    });
    start();
    auto slow = connectClient();
    slow->send(RawHttpClient::request("GET", "/slow"));
    // Without this wait the fast request could be answered before the slow handler had even
    // started, and the test would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return entered == 1; }));

    const auto fast = fetch(RawHttpClient::request("GET", "/hello"));
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->body, "hello");
    EXPECT_TRUE(slow->pending().isEmpty());

    gate.open();
    const auto late = slow->readResponse();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->body, "slow");
    // The paused connection is usable again afterwards (keep-alive).
    slow->send(RawHttpClient::request("GET", "/hello"));
    const auto again = slow->readResponse();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, "hello");
}

TEST_F(EngineTest, StartsAndServesWithoutLibraryMessages)
{
    // Capturing starts before start(), so messages from the startup itself are seen too.
    LogCapture log;
    start();
    expectServing();
    EXPECT_FALSE(log.console.contains(QStringLiteral("http:"))) << log.console.toStdString();
}

TEST_F(EngineTest, ThrowingHandlerAnswers500)
{
    m_router.addGet(QStringLiteral("/throwNow"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
        // The co_return below is unreachable but makes the lambda a coroutine. The exception is
        // thus stored in the task and comes out when that is awaited, instead of leaving the call
        // directly.
        throw std::runtime_error("boom");
        co_return HttpResponse();
    });
    m_router.addGet(QStringLiteral("/throwLater"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
        // Suspending first makes the throw happen on a later turn of the event loop, after the
        // handler's call has already returned.
        co_await nextLoopTurn();
        throw std::runtime_error("boom");
    });
    start();
    for (const char* path : { "/throwNow", "/throwLater" }) {
        const auto response = fetch(RawHttpClient::request("GET", path));
        ASSERT_TRUE(response) << path;
        EXPECT_EQ(response->status, 500) << path;
        EXPECT_FALSE(response->body.contains("code")) << path;
    }
    expectServing();
}

TEST_F(EngineTest, AFailureIsLoggedWithoutThePathsPrivateTail)
{
    // Paths such as a download ticket's carry secrets past their second
    // segment; the log keeps the route and no more.
    m_router.addPrefix("GET", QStringLiteral("/web/dl/"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
        throw std::runtime_error("boom");
        co_return HttpResponse();
    });
    start();
    LogCapture log;
    const auto response = fetch(RawHttpClient::request("GET", "/web/dl/SECRETTICKET/name.txt"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 500);
    // The logged path keeps the two segments of the route and puts an ellipsis in place of the
    // rest.
    EXPECT_TRUE(log.console.contains(QStringLiteral("/web/dl/…"))) << log.console.toStdString();
    EXPECT_FALSE(log.console.contains(QStringLiteral("SECRETTICKET"))) << log.console.toStdString();
}

TEST_F(EngineTest, CompressesJsonOnlyWhenTheClientAcceptsGzip)
{
    const QByteArray json = "{\"code\":200,\"message\":\"\",\"data\":\"" + QByteArray(2000, 'x') + "\"}";
    struct Case
    {
        // Null sends no such header at all, which must count as not accepting gzip.
        const char* acceptEncoding;
        bool gzip;
    };
    const Case cases[] = {
        { nullptr, false },
        { "Accept-Encoding: gzip", true },
        { "Accept-Encoding: deflate, gzip;q=0.5", true },
        { "Accept-Encoding: gzip;q=0", false },
        { "Accept-Encoding: identity", false },
        { "Accept-Encoding: *", true },
    };
    start();
    for (const Case& c : cases) {
        QList<QByteArray> headers;
        if (c.acceptEncoding)
            headers.append(c.acceptEncoding);
        const auto response = fetch(RawHttpClient::request("POST", "/echo", headers, json));
        ASSERT_TRUE(response) << c.acceptEncoding;
        EXPECT_EQ(response->header("content-encoding") == "gzip", c.gzip) << c.acceptEncoding;
        // Decompressing only where gzip is expected means that the body must match the JSON in
        // both forms.
        EXPECT_EQ(c.gzip ? gunzip(response->body) : response->body, json) << c.acceptEncoding;
    }
    // A plain-text answer is never compressed.
    const auto text = fetch(RawHttpClient::request("GET", "/hello", { "Accept-Encoding: gzip" }));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->body, "hello");
}

// One compressor serves every answer in turn and repeats are remembered:
// no answer may come out as another's or cut short.
TEST(GzipUtilsTest, EachBodyInTurnCompressesToItself)
{
    QByteArray large(200 * 1024, Qt::Uninitialized);
    QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(large.data()), large.size() / 4);
    const QByteArray small = "{\"code\":200,\"message\":\"\",\"data\":\"" + QByteArray(2000, 'x') + "\"}";
    // The order matters: small returns after another body, large repeats at once, and small comes
    // back last, after the large and the empty ones.
    const QByteArray bodies[] = { small, "{}", small, large, large, "", small };
    QByteArray firstSmall;
    for (const QByteArray& body : bodies) {
        const QByteArray packed = GzipUtils::compress(body);
        // Holds for the empty body too, because a gzip stream still has its header and trailer.
        ASSERT_FALSE(packed.isEmpty()) << body.size();
        EXPECT_EQ(gunzip(packed), body) << body.size();
        if (body == small) {
            if (firstSmall.isEmpty())
                firstSmall = packed;
            // Every repeat of small must give the same bytes as its first compression, whatever
            // was compressed in between.
            EXPECT_EQ(packed, firstSmall);
        }
    }
}

TEST_F(EngineTest, FileResponseSendsTheExactBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.bin"));
    QByteArray content(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
    {
        // The inner block destroys the QFile before the routes open the path, so its buffered
        // bytes are on disk by then.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    m_router.addGet(QStringLiteral("/file"), [&](HttpRequest) -> QCoro::Task<HttpResponse> {
        HttpResponse response = HttpResponse::fromFile(
            ::open(QFile::encodeName(path).constData(), O_RDONLY), quint64(content.size()));
        response.setHeader("accept-ranges", "bytes");
        co_return response;
    });
    // The second argument is the number of bytes to send and the third the offset to start from:
    // the last 100 bytes, starting at size - 100.
    m_router.addGet(QStringLiteral("/tail"), [&](HttpRequest) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse::fromFile(
            ::open(QFile::encodeName(path).constData(), O_RDONLY), 100, quint64(content.size() - 100));
    });
    start();
    // The client offers gzip here, but a file goes out as it is, so content-length must equal the
    // size on disk.
    auto response = fetch(RawHttpClient::request("GET", "/file", { "Accept-Encoding: gzip" }));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->header("content-length"), QByteArray::number(content.size()));
    EXPECT_EQ(response->header("accept-ranges"), "bytes");
    EXPECT_TRUE(response->header("content-encoding").isEmpty());
    EXPECT_TRUE(response->body == content);

    response = fetch(RawHttpClient::request("GET", "/tail"));
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->body == content.right(100));
}

} // namespace
