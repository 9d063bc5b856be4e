/*
 * Sets up an HTTP engine on a loopback address and talks to it over raw sockets, so that tests
 * decide which bytes are sent. SetUp only adds routes; start has to come before the helpers that
 * ask the engine for its port.
 */
#include "tests/support/enginefixture.h"

#include <qcoro/qcorotimer.h>

QCoro::Task<> nextLoopTurn()
{
    QTimer timer;
    timer.setSingleShot(true);
    // Even a timeout of 0 fires from the event loop and not from within start, so the await below
    // cannot finish at once.
    timer.start(0);
    co_await timer;
}

void EngineTest::SetUp()
{
    m_router.addGet(QStringLiteral("/hello"),
        [](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse::text(200, "hello"); });
    m_router.addPost(QStringLiteral("/echo"), [](HttpRequest request) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse::json(request.body, "application/json");
    });
}

void EngineTest::start(HttpServerLimits limits)
{
    m_engine = std::make_unique<HttpServerEngine>(m_router, limits);
    QString error;
    // Port 0 lets the system pick a free one.
    ASSERT_TRUE(m_engine->listen(kEngineAddress, 0, &error)) << error.toStdString();
}

std::optional<RawHttpResponse> EngineTest::fetch(const QByteArray& bytes)
{
    return RawHttpClient::fetch(kEngineAddress, port(), bytes);
}

std::unique_ptr<RawHttpClient> EngineTest::connectClient(const QHostAddress& source)
{
    auto client = std::make_unique<RawHttpClient>();
    EXPECT_TRUE(client->connectTo(kEngineAddress, port(), source));
    return client;
}

void EngineTest::expectServing()
{
    const auto response = fetch(RawHttpClient::request("GET", "/hello"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
}
