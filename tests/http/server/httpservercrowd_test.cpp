#include "http/server/httpserverengine.h"

#include "tests/support/enginefixture.h"
#include "tests/support/socketcrowd.h"
#include "tests/support/testutils.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>

namespace {

// What a well-behaved peer may wait for an answer while the server is
// under attack.
constexpr int kAnswerWithinMs = 2000;

// Counts the form sinks alive: a request torn down must drop its sink, and
// with it whatever file the sink holds, at once.
class CountedSink : public MultipartFormSink
{
public:
    explicit CountedSink(int* alive)
        : m_alive(alive)
    {
        ++*m_alive;
    }
    ~CountedSink() override { --*m_alive; }
    QCoro::Task<std::optional<HttpResponse>> onPartBegin(HttpFormPart) override { co_return std::nullopt; }
    QCoro::Task<std::optional<HttpResponse>> onPartData(QByteArray) override { co_return std::nullopt; }
    QCoro::Task<std::optional<HttpResponse>> onPartEnd() override { co_return std::nullopt; }
    QCoro::Task<HttpResponse> onEnd() override { co_return HttpResponse::text(200, "stored"); }

private:
    int* m_alive;
};

class CrowdTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Larger than a small receive window: a peer that does not read
        // leaves the answer stuck in mid-send.
        m_router.addGet(QStringLiteral("/big"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
            co_return HttpResponse::text(200, QByteArray(256 * 1024, 'b'));
        });
        m_router.addPost(QStringLiteral("/form"), HttpEndpoint::multipartForm([this](HttpRequest) {
            return std::variant<HttpResponse, std::unique_ptr<MultipartFormSink>>(
                std::make_unique<CountedSink>(&m_liveSinks));
        }));
    }

    // Connections the server works on once it has taken a crowd in; the
    // rest wait for a slot.
    static int expectedActive(int count, int addresses)
    {
        return std::min({ count, addresses * int(HttpServerLimits::kMaxConnectionsPerIp),
            int(HttpServerLimits::kMaxConnections) });
    }

    bool takenIn(int count, int addresses)
    {
        return waitUntil(
            [&] { return m_engine->connectionCount() >= expectedActive(count, addresses); }, 10000);
    }

    int m_liveSinks = 0;
};

const QByteArray kFormHeader = "POST /form HTTP/1.1\r\nHost: t\r\nContent-Type: multipart/form-data; "
                               "boundary=crowdBoundary\r\nContent-Length: 100000\r\n\r\n";
const QByteArray kFormStart
    = "--crowdBoundary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f.bin\"\r\n\r\n";

TEST_F(CrowdTest, SlowOrIdleCrowdsDoNotLockOthersOut)
{
    struct Crowd
    {
        const char* label;
        int count;
        int addresses;
        QList<QByteArray> openings; // sent in turn; an empty one sends nothing
        int receiveBuffer;
    };
    const Crowd crowds[] = {
        { "600 slow clients from 8 addresses", 600, 8,
            { "GET /hello HTTP/1.1\r\nHost: t\r\nX-Slow: ",
                "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 4096\r\n\r\n" + QByteArray(100, 'x'),
                kFormHeader + kFormStart + QByteArray(100, 'f'), RawHttpClient::request("GET", "/big") },
            4096 },
        { "2000 idle clients from 10 addresses", 2000, 10, { QByteArray() }, 0 },
    };
    // The crowd's sockets and the server's ends live in this one process.
    if (!SocketCrowd::reserveDescriptors(2 * 2000 + 200))
        GTEST_SKIP() << "the descriptor limit cannot hold the crowd";
    const QHostAddress wellBehaved(QStringLiteral("127.0.0.100"));
    for (const Crowd& c : crowds) {
        SCOPED_TRACE(c.label);
        start();
        SocketCrowd crowd;
        ASSERT_TRUE(
            crowd.open(kEngineAddress, port(), loopbackSources(11, c.addresses), c.count, c.receiveBuffer));
        for (int i = 0; i < c.count; ++i) {
            const QByteArray& opening = c.openings[i % c.openings.size()];
            if (!opening.isEmpty())
                crowd.send(i, opening);
        }
        // The listen queue is first come, first served: the crowd is taken in
        // before the well-behaved peer, within its wait.
        QElapsedTimer elapsed;
        elapsed.start();
        RawHttpClient client;
        ASSERT_TRUE(client.connectTo(kEngineAddress, port(), wellBehaved, kAnswerWithinMs));
        client.send(RawHttpClient::request("GET", "/hello"));
        const auto response
            = client.readResponse(int(std::max<qint64>(1, kAnswerWithinMs - elapsed.elapsed())));
        ASSERT_TRUE(response) << "no answer within " << kAnswerWithinMs << " ms; the server holds "
                              << m_engine->connectionCount() << " connections";
        EXPECT_EQ(response->status, 200);
        EXPECT_GE(m_engine->connectionCount() + m_engine->queuedCount(), c.count / 2)
            << "the crowd was let go";

        crowd.close();
        for (int i = 0; i < 3; ++i)
            expectServing();
        m_engine.reset();
    }
}

TEST_F(CrowdTest, HundredParallelDownloadsFromOnePeerAllArrive)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("served.bin"));
    QByteArray content(64 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    m_router.addPost(QStringLiteral("/download"), [path](HttpRequest) -> QCoro::Task<HttpResponse> {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        co_return HttpResponse::fromFile(fd, 64 * 1024);
    });
    start();

    // A selection of a hundred files: every download starts at once.
    const QHostAddress peer(QStringLiteral("127.0.0.30"));
    std::vector<std::unique_ptr<RawHttpClient>> downloads;
    for (int i = 0; i < 100; ++i) {
        downloads.push_back(connectClient(peer));
        downloads.back()->send(RawHttpClient::request("POST", "/download", {}, "{}"));
    }
    int arrived = 0;
    for (auto& download : downloads) {
        const auto response = download->readResponse(15000);
        arrived += response && response->status == 200 && response->body == content ? 1 : 0;
    }
    EXPECT_EQ(arrived, 100);
    expectServing();
}

TEST_F(CrowdTest, ClosedClientsFreeTheirSlotsAndFilesAtOnce)
{
    struct Case
    {
        const char* label;
        QByteArray first; // read by the server before the rest comes
        QByteArray rest; // arrives together with the close
    };
    const Case cases[] = {
        { "half a header", "GET /hello HTTP/1.1\r\n", "Host: t\r\nX-Half: abc" },
        { "a header and half a body", "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 2000\r\n\r\n",
            QByteArray(1000, 'x') },
        { "half a form", kFormHeader + kFormStart + QByteArray(1000, 'f'), QByteArray(1000, 'f') },
    };
    constexpr int kClients = 200;
    constexpr int kAddresses = 10;
    ASSERT_TRUE(SocketCrowd::reserveDescriptors(2 * kClients + 100));
    for (const Case& c : cases) {
        for (const bool closedBeforeAccept : { true, false }) {
            SCOPED_TRACE(c.label);
            SCOPED_TRACE(closedBeforeAccept ? "closed before the server accepted" : "closed after");
            start();
            SocketCrowd crowd;
            ASSERT_TRUE(crowd.open(kEngineAddress, port(), loopbackSources(41, kAddresses), kClients));
            for (int i = 0; i < kClients; ++i)
                crowd.send(i, closedBeforeAccept ? c.first + c.rest : c.first);
            if (!closedBeforeAccept) {
                ASSERT_TRUE(takenIn(kClients, kAddresses)) << m_engine->connectionCount();
                for (int i = 0; i < kClients; ++i)
                    crowd.send(i, c.rest);
            }
            // Nothing runs the server between the last bytes and the close.
            crowd.close();

            // Behind the crowd in the listen queue, so answered only once the
            // whole crowd is taken in; then nothing of the crowd may be left.
            auto client = connectClient(QHostAddress(QStringLiteral("127.0.0.100")));
            client->send(RawHttpClient::request("GET", "/hello"));
            const auto response = client->readResponse(kAnswerWithinMs);
            ASSERT_TRUE(response) << "no answer within " << kAnswerWithinMs << " ms; the server holds "
                                  << m_engine->connectionCount() << " connections";
            client.reset();
            EXPECT_TRUE(waitUntil(
                [&] { return m_engine->connectionCount() == 0 && m_liveSinks == 0; }, kAnswerWithinMs))
                << m_engine->connectionCount() << " connections and " << m_liveSinks << " sinks left";
            m_engine.reset();
        }
    }
}

} // namespace
