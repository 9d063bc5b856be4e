/*
 * Drives the HTTP server engine over real loopback sockets to check its resource caps: body and
 * header size, header time, idle time, and connection counts in total and per address. Most tests
 * lower one or two fields of HttpServerLimits, pass them to start, then use raw clients and look
 * at the status, the closing of the connection, or the engine's connection and queue counts.
 * Counts are polled until they settle before a test builds on them. The last test needs no engine:
 * it changes the process's descriptor limits, so each of its cases runs in a child process.
 */
#include "http/server/httpserverengine.h"

#include "tests/support/enginefixture.h"
#include "tests/support/testutils.h"

#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

namespace {

using LimitsTest = EngineTest;

TEST_F(LimitsTest, JsonBodyOverTheCapIsRefusedBeforeItIsRead)
{
    start();
    auto client = connectClient();
    // Only the header is sent: the answer must not wait for the body.
    client->send("POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: "
        + QByteArray::number(HttpServerLimits::kMaxCollectedBody + 1) + "\r\n\r\n");
    const auto response = client->readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 413);
    // The connection has to end as well: the announced body was not sent, so the bytes of a next
    // request would be taken for it.
    EXPECT_TRUE(client->waitForClosed(3000));

    // Exactly the cap is still taken.
    const QByteArray full(HttpServerLimits::kMaxCollectedBody, 'a');
    // The cap is inclusive: kMaxCollectedBody bytes are echoed in full, one more is refused.
    const auto accepted = fetch(RawHttpClient::request("POST", "/echo", {}, full));
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 200);
    EXPECT_EQ(accepted->body.size(), full.size());
}

TEST_F(LimitsTest, ChunkedBodyOverTheCapIsCutOff)
{
    start();
    auto client = connectClient();
    client->send("POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n");
    // Five pieces of 256 KiB make 1,310,720 bytes, so the test relies on kMaxCollectedBody being
    // lower. If the cap is raised past that, more pieces are needed.
    const QByteArray piece(256 * 1024, 'b');
    for (int i = 0; i < 5 && client->isOpen(); ++i) {
        // A chunk starts with its size in hex, here 40000 for 262,144 bytes. The closing zero
        // chunk is not sent, so the request never becomes complete.
        client->send(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        // Each piece leaves the client before the next is queued. The result is not checked, as
        // the server may drop the connection in mid-write.
        waitUntil([&] { return client->socket().bytesToWrite() == 0; }, 3000);
    }
    // Without a length the body cannot be refused up front, and the library
    // cannot answer in mid-body: the connection is dropped.
    EXPECT_TRUE(client->waitForClosed(3000));
    EXPECT_FALSE(client->pending().startsWith("HTTP/1.1 200"));
    expectServing();
}

TEST_F(LimitsTest, ConnectionsBeyondTheCapWaitForAFreeSlot)
{
    HttpServerLimits limits;
    limits.maxConnections = 3;
    start(limits);
    std::vector<std::unique_ptr<RawHttpClient>> holders;
    for (int i = 0; i < 3; ++i)
        holders.push_back(connectClient());
    // All three must be counted before the fourth connects, or the fourth could take one of their
    // slots.
    ASSERT_TRUE(waitUntil([&] { return m_engine->connectionCount() == 3; }));

    // The fourth waits in the listen queue until a slot frees.
    auto extra = connectClient();
    extra->send(RawHttpClient::request("GET", "/hello"));
    // The kernel completes the TCP handshake for a connection in the listen queue, so connecting
    // succeeds and only the missing answer shows the wait.
    EXPECT_FALSE(extra->readResponse(500));
    EXPECT_EQ(m_engine->connectionCount(), 3);

    // Destroying a holder closes its socket. The request that extra sent earlier is then answered
    // without being sent again.
    holders.pop_back();
    const auto response = extra->readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
}

TEST_F(LimitsTest, ConnectionsBeyondAnAddressShareWaitForItsOwnSlots)
{
    HttpServerLimits limits;
    // With two served and two queued, the fifth connection from one address is the first to be
    // refused.
    limits.maxConnectionsPerIp = 2;
    limits.maxQueuedPerIp = 2;
    start(limits);
    const QHostAddress greedy(QStringLiteral("127.0.10.50"));
    auto first = connectClient(greedy);
    auto second = connectClient(greedy);
    ASSERT_TRUE(waitUntil([&] { return m_engine->connectionCount() == 2; }));

    auto third = connectClient(greedy);
    third->send(RawHttpClient::request("GET", "/hello"));
    auto quitter = connectClient(greedy);
    ASSERT_TRUE(waitUntil([&] { return m_engine->queuedCount() == 2; }));
    // Beyond the queue: closed unanswered.
    RawHttpClient refused;
    // The server may close so early that connecting already fails, hence the condition. Either way
    // the client must end up closed without having received a byte.
    if (refused.connectTo(kEngineAddress, port(), greedy))
        refused.send(RawHttpClient::request("GET", "/hello"));
    EXPECT_TRUE(refused.waitForClosed(2000));
    EXPECT_TRUE(refused.pending().isEmpty());
    // A waiting peer that gives up leaves the queue at once.
    quitter.reset();
    EXPECT_TRUE(waitUntil([&] { return m_engine->queuedCount() == 1; }, 2000));

    // Other addresses are served meanwhile.
    auto other = connectClient(QHostAddress(QStringLiteral("127.0.10.51")));
    other->send(RawHttpClient::request("GET", "/hello"));
    const auto served = other->readResponse();
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    // A free place in the server as a whole does not help third: its own address still holds both
    // of its slots.
    EXPECT_TRUE(third->pending().isEmpty());

    // A slot of its own address frees: the waiting connection is served.
    first.reset();
    const auto response = third->readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    // The connection left the queue when it took the slot of first, while second still holds the
    // other one.
    EXPECT_EQ(m_engine->queuedCount(), 0);
}

TEST_F(LimitsTest, IdleConnectionsOfAPeerMakeWayForItsWaitingOnes)
{
    HttpServerLimits limits;
    limits.maxConnectionsPerIp = 1;
    start(limits);
    const QHostAddress peer(QStringLiteral("127.0.10.52"));
    // Answered, then kept alive and idle.
    auto idle = connectClient(peer);
    idle->send(RawHttpClient::request("GET", "/hello"));
    // Reading the answer first makes the connection idle, not busy, by the time the next one
    // arrives.
    ASSERT_TRUE(idle->readResponse());

    auto next = connectClient(peer);
    next->send(RawHttpClient::request("GET", "/hello"));
    const auto response = next->readResponse(3000);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_TRUE(idle->waitForClosed(3000));
}

TEST_F(LimitsTest, CrowdedServerClosesAnsweredConnections)
{
    HttpServerLimits limits;
    limits.keepAliveUpTo = 2;
    start(limits);
    auto first = connectClient();
    auto second = connectClient();
    first->send(RawHttpClient::request("GET", "/hello"));
    const auto kept = first->readResponse();
    ASSERT_TRUE(kept);
    // HTTP/1.1 connections persist by default, so an answer without a Connection header means that
    // this one stays open.
    EXPECT_TRUE(kept->header("connection").isEmpty());

    // A third connection crowds the server: answers now end their connection.
    auto third = connectClient();
    ASSERT_TRUE(waitUntil([&] { return m_engine->connectionCount() == 3; }));
    // This connection was opened before the server was crowded, so the choice is made for each
    // answer and not when a connection is accepted.
    second->send(RawHttpClient::request("GET", "/hello"));
    const auto closing = second->readResponse();
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->status, 200);
    EXPECT_EQ(closing->header("connection").toLower(), "close");
    EXPECT_TRUE(second->waitForClosed(3000));
}

TEST_F(LimitsTest, HeaderTrickledByteByByteIsCutOffWhileOthersAreServed)
{
    HttpServerLimits limits;
    limits.headerDeadlineMs = 600;
    start(limits);
    auto slow = connectClient();
    // At one byte per 20 ms the 200 bytes of padding alone take 4 seconds, far beyond the 600 ms
    // deadline, though the connection is never silent for long.
    const QByteArray header
        = RawHttpClient::request("GET", "/hello", { "X-Padding: " + QByteArray(200, 'p') });
    qsizetype sent = 0;
    QTimer trickle;
    // The lambda holds references to locals. The timer is declared after them and so destroyed
    // first, which ends the calls before they are gone.
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        if (sent < header.size() && slow->isOpen())
            slow->send(header.mid(sent++, 1));
    });
    trickle.start(20);
    QElapsedTimer elapsed;
    elapsed.start();

    // Served meanwhile.
    expectServing();
    EXPECT_TRUE(slow->waitForClosed(5000));
    EXPECT_LT(sent, header.size());
    // The bound is 500 and not 600 because the connection was opened before the clock was started,
    // so its deadline may already have been running.
    EXPECT_GE(elapsed.elapsed(), 500);
    EXPECT_FALSE(slow->pending().startsWith("HTTP/1.1 200"));
}

TEST_F(LimitsTest, IdleKeepAliveConnectionIsClosed)
{
    HttpServerLimits limits;
    limits.idleTimeoutSec = 1;
    start(limits);
    auto client = connectClient();
    client->send(RawHttpClient::request("GET", "/hello"));
    ASSERT_TRUE(client->readResponse());
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(client->waitForClosed(5000));
    // The engine may count from a moment before the client has read the answer, so slightly less
    // than the full second is accepted.
    EXPECT_GE(elapsed.elapsed(), 900);
}

TEST_F(LimitsTest, OversizeHeaderIsRefused)
{
    start();
    auto client = connectClient();
    // The value alone is as large as kConnectionMemory, so with the request line and the field
    // name the header cannot fit.
    const QByteArray field(qsizetype(HttpServerLimits::kConnectionMemory), 'x');
    client->send(RawHttpClient::request("GET", "/hello", { "X-Big: " + field }));
    const auto response = client->readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 431);
    EXPECT_TRUE(client->waitForClosed(3000));
    expectServing();
}

TEST_F(LimitsTest, MalformedRequestsAreRefusedAndCostNothingElse)
{
    struct Case
    {
        QByteArray bytes;
        int status; // 0: closed without an answer
    };
    // The first three break the request line, a field without a colon, and the length. The last
    // has a valid header and fails only at the chunk size, as zz is not hex.
    const Case cases[] = {
        { "GARBAGE\r\n\r\n", 0 },
        { "GET /hello HTTP/1.1\r\nHost: t\r\nNo colon here\r\n\r\n", 400 },
        { "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: abc\r\n\r\n", 400 },
        { "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400 },
    };
    start();
    for (const Case& c : cases) {
        auto client = connectClient();
        client->send(c.bytes);
        const auto response = client->readResponse(3000);
        if (c.status == 0) {
            // A missing answer could also come from a slow server, so the closing is checked too.
            EXPECT_FALSE(response) << c.bytes.constData();
            EXPECT_TRUE(client->waitForClosed(3000)) << c.bytes.constData();
        } else {
            ASSERT_TRUE(response) << c.bytes.constData();
            EXPECT_EQ(response->status, c.status) << c.bytes.constData();
        }
        expectServing();
    }
}

// The limits to set in the child, then the soft limit and the caps expected after the fit.
struct DescriptorCase
{
    rlim_t soft;
    rlim_t hard;
    rlim_t raisedTo;
    unsigned connections;
    unsigned queued;
};

// Run in a child: a lowered hard limit cannot be raised again.
bool fitsAsExpected(const DescriptorCase& c)
{
    const rlimit start { c.soft, c.hard };
    rlimit after {};
    if (::setrlimit(RLIMIT_NOFILE, &start) != 0)
        return false;
    // The call has a side effect: it raises the soft limit of the process. The limit must
    // therefore be read back after it.
    const HttpServerLimits fitted = HttpServerLimits().fittedToDescriptors();
    return ::getrlimit(RLIMIT_NOFILE, &after) == 0 && after.rlim_cur == c.raisedTo
        && fitted.maxConnections == c.connections && fitted.maxQueued == c.queued
        && fitted.maxConnectionsPerIp == HttpServerLimits::kMaxConnectionsPerIp;
}

// A hard limit of 8192 holds the full 6400, so the soft one is raised to just that. With 1280,
// 1280 - 256 = 1024 remain, which gives 512 connections at two descriptors each and leaves none
// for the queue. With 512, 256 remain, which gives 128.
TEST(LimitsFitTest, SoftDescriptorLimitIsRaisedAndCapsShrinkToWhatTheHardOneHolds)
{
    // Defaults need 256 reserved + 2 x 1024 served + 4096 queued.
    const DescriptorCase cases[] = {
        { 1024, 8192, 6400, HttpServerLimits::kMaxConnections, HttpServerLimits::kMaxQueued },
        { 256, 1280, 1280, 512, 0 },
        { 512, 512, 512, 128, 0 },
    };
    // The threadsafe style starts the test binary anew for the child instead of only forking,
    // which matters once the process has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    rlimit current {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &current), 0);
    for (const DescriptorCase& c : cases) {
        // An unprivileged process cannot raise its hard limit, so a case above the current one
        // cannot be set up and is skipped.
        if (current.rlim_max != RLIM_INFINITY && current.rlim_max < c.hard)
            continue;
        // _Exit ends the child without running destructors or exit handlers, and the exit code
        // carries the result to the parent, whose own limits stay as they are.
        EXPECT_EXIT(std::_Exit(fitsAsExpected(c) ? 0 : 1), ::testing::ExitedWithCode(0), "")
            << "hard limit " << c.hard;
    }
}

} // namespace
