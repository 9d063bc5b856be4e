#include "http/client/clienthelper.h"
#include "peers/httpcalls.h"
#include "peers/httpclients.h"

#include "tests/support/fakehttpserver.h"
#include "tests/support/testutils.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A listener whose accept queue is full: further connects stay in SYN_SENT
// because the kernel drops their SYNs, which is a real connect time-out on
// loopback.
class FullBacklogListener
{
public:
    explicit FullBacklogListener(const char* address)
    {
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, address, &addr.sin_addr);
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(m_listener, 0), 0);
        socklen_t length = sizeof addr;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &length);
        m_port = ntohs(addr.sin_port);
        // A backlog of 0 still queues one connection; this one fills it.
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_EQ(::connect(m_filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        m_url = QStringLiteral("http://%1:%2").arg(QLatin1String(address)).arg(m_port);
    }
    ~FullBacklogListener()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    QString url() const { return m_url; }

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
    QString m_url;
};

struct Timed
{
    HttpResult<QString> result;
    qint64 elapsedMs;
};

// Every transport failure travels the same path through a node call.
Timed callNewFolderStyle(HttpClient& client, const QString& url)
{
    QElapsedTimer timer;
    timer.start();
    HttpResult<QString> result = runTask(HttpHelper::httpResultCall<QString>(client,
        HttpClientRequest::postJson(url + "/filemgr/newFolder", { { "uri", "sd:/" } }), NodeCall::newFolder,
        HttpHelper::noData));
    return { result, timer.elapsed() };
}

void expectTransportFailure(const HttpResult<QString>& result, const char* message)
{
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(result.codeText, QString());
    EXPECT_EQ(result.message, QString::fromUtf8(message));
    EXPECT_FALSE(result.data.has_value());
}

struct TransportFailures : ::testing::Test
{
    HttpClients clients;
};

// Answers and keeps the connection open for the next request.
FakeHttpServer::Handler keepAliveAnswer(const QByteArray& body)
{
    return [body](const FakeHttpServer::Request&, QTcpSocket& socket) {
        socket.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    };
}

QTemporaryFile* sparseFile(QObject* parent, qint64 size)
{
    auto* file = new QTemporaryFile(parent);
    EXPECT_TRUE(file->open());
    EXPECT_TRUE(file->resize(size));
    file->close();
    return file;
}
}

TEST_F(TransportFailures, RefusedConnectionIsUnknownError)
{
    QString url;
    {
        FakeHttpServer closed(QStringLiteral("127.0.0.2"));
        url = closed.url();
    }
    const Timed timed = callNewFolderStyle(clients.client2000(), url);
    expectTransportFailure(timed.result, "未知错误");
    EXPECT_LT(timed.elapsedMs, 1000);
}

TEST_F(TransportFailures, ConnectThatNeverCompletesIsConnectTimeout)
{
    FullBacklogListener listener("127.0.0.3");
    const Timed timed = callNewFolderStyle(clients.client1000(), listener.url());
    expectTransportFailure(timed.result, "连接超时");
    EXPECT_GE(timed.elapsedMs, 900);
    EXPECT_LT(timed.elapsedMs, 3000);
}

TEST_F(TransportFailures, SilentServerIsReceiveTimeout)
{
    FakeHttpServer silent(QStringLiteral("127.0.0.4"));
    const Timed timed = callNewFolderStyle(clients.client2000(), silent.url());
    expectTransportFailure(timed.result, "请求返回超时");
    EXPECT_EQ(silent.requests.size(), 1);
    EXPECT_GE(timed.elapsedMs, 1900);
    EXPECT_LT(timed.elapsedMs, 4000);
}

TEST_F(TransportFailures, BodyThatStopsGoingOutIsSendTimeout)
{
    FakeHttpServer stalling(QStringLiteral("127.0.0.5"));
    stalling.setStallAfterHeaders(true);
    QTemporaryDir dir;
    QFile big(dir.filePath(QStringLiteral("big.bin")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Sparse: far more than loopback's socket buffers can swallow.
    ASSERT_TRUE(big.resize(qint64(256) << 20));
    big.close();
    auto client = ClientHelper::createClient({ .cTimeout = 1000, .rTimeout = 1000, .sTimeout = 1000 });
    qint64 lastSent = 0;
    QElapsedTimer timer;
    timer.start();
    const HttpOutcome outcome = runTask(client->upload(HttpClientRequest { .url = stalling.url() + "/up" },
        { MultipartPart::file("file", big.fileName()) }, [&](qint64 sent, qint64) { lastSent = sent; }));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(ClientHelper::wrapTransportError(*outcome.error).message, QStringLiteral("发送请求超时"));
    EXPECT_TRUE(stalling.headersSeen);
    EXPECT_GT(lastSent, 0);
    EXPECT_LT(lastSent, big.size());
    EXPECT_GE(timer.elapsed(), 900);
}

TEST_F(TransportFailures, StatusOutsideTwoHundredsIsBadResponse)
{
    FakeHttpServer server(QStringLiteral("127.0.0.6"));
    server.setHandler(FakeHttpServer::answer(404, "Not Found", "Page not found"));
    const Timed timed = callNewFolderStyle(clients.client2000(), server.url());
    expectTransportFailure(timed.result, "服务器访问异常");
}

// Sync rounds call every peer in turn: each peer's connection must outlive
// the round (curl keeps only four per running transfer by default).
TEST_F(TransportFailures, CallsToManyPeersInTurnKeepOneConnectionEach)
{
    std::vector<std::unique_ptr<FakeHttpServer>> peers;
    for (int i = 0; i < 6; ++i) {
        peers.push_back(std::make_unique<FakeHttpServer>(QStringLiteral("127.0.0.%1").arg(20 + i)));
        peers.back()->setHandler(keepAliveAnswer(R"({"code":200,"message":"","data":""})"));
    }
    for (int round = 0; round < 3; ++round) {
        for (const auto& peer : peers) {
            const HttpOutcome outcome
                = runTask(clients.client1000().send(HttpClientRequest::get(peer->url() + "/check")));
            ASSERT_TRUE(outcome.ok()) << outcome.error->text.toStdString();
        }
    }
    for (const auto& peer : peers) {
        EXPECT_EQ(peer->requests.size(), 3) << peer->url().toStdString();
        EXPECT_EQ(peer->connections, 1) << peer->url().toStdString();
    }
}

// A kept connection has no connect time of its own; each call's time-outs
// must hold on it all the same, and a peer that went away must fail the
// next call at once.
TEST_F(TransportFailures, KeptConnectionKeepsEachCallsTimeouts)
{
    auto client = ClientHelper::createClient({ .cTimeout = 1000, .rTimeout = 1000, .sTimeout = 1000 });
    const auto call = [&](FakeHttpServer& server) {
        return runTask(client->send(HttpClientRequest::get(server.url() + "/check")));
    };
    QElapsedTimer timer;

    FakeHttpServer silent(QStringLiteral("127.0.0.26"));
    silent.setHandler(keepAliveAnswer("{}"));
    ASSERT_TRUE(call(silent).ok());
    silent.setHandler({});
    timer.start();
    HttpOutcome outcome = call(silent);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error->kind, HttpErrorKind::ReceiveTimeout);
    EXPECT_GE(timer.elapsed(), 900);
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(silent.connections, 1);

    FakeHttpServer stalling(QStringLiteral("127.0.0.27"));
    stalling.setHandler(keepAliveAnswer("{}"));
    ASSERT_TRUE(call(stalling).ok());
    stalling.setStallAfterHeaders(true);
    const QTemporaryFile* big = sparseFile(&stalling, qint64(256) << 20);
    timer.start();
    outcome = runTask(client->upload(HttpClientRequest { .url = stalling.url() + "/up" },
        { MultipartPart::file("file", big->fileName()) }));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error->kind, HttpErrorKind::SendTimeout);
    EXPECT_GE(timer.elapsed(), 900);
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(stalling.connections, 1);

    auto gone = std::make_unique<FakeHttpServer>(QStringLiteral("127.0.0.28"));
    gone->setHandler(keepAliveAnswer("{}"));
    const QString url = gone->url();
    ASSERT_TRUE(runTask(client->send(HttpClientRequest::get(url + "/check"))).ok());
    gone.reset();
    timer.start();
    outcome = runTask(client->send(HttpClientRequest::get(url + "/check")));
    ASSERT_FALSE(outcome.ok());
    EXPECT_LT(timer.elapsed(), 900);
}

TEST(HttpClientUrls, PathsJoinTheBaseUrl)
{
    struct Case
    {
        const char* base;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        { "https://h.example/api", "/appupdate/getUpdateInfo",
            "https://h.example/api/appupdate/getUpdateInfo" },
        { "https://h.example/api/", "/x", "https://h.example/api/x" },
        { "https://h.example/api", "http://other:1/a//b", "http://other:1/a//b" },
        { "", "http://127.0.0.1:51016/check", "http://127.0.0.1:51016/check" },
    };
    for (const Case& c : cases) {
        HttpClient client({ .baseUrl = QString::fromUtf8(c.base) });
        EXPECT_EQ(client.resolveUrl(QString::fromUtf8(c.path)), QString::fromUtf8(c.expected)) << c.path;
    }
}

TEST(HttpClientInterceptor, SeesAndChangesEveryRequest)
{
    FakeHttpServer server(QStringLiteral("127.0.0.7"));
    server.setHandler(FakeHttpServer::answer(200, "OK", "{}"));
    int seen = 0;
    auto client = ClientHelper::createSimpleClient(server.url() + "/api", [&](HttpClientRequest& request) {
        ++seen;
        request.setHeader("authorization", "");
        request.setHeader("timestamp", "1700000000000000");
    });
    const HttpOutcome outcome = runTask(client->send(HttpClientRequest::get(QStringLiteral("/ping"))));
    ASSERT_TRUE(outcome.ok()) << outcome.error->text.toStdString();
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(outcome.reasonPhrase, QStringLiteral("OK"));
    EXPECT_EQ(seen, 1);
    ASSERT_EQ(server.requests.size(), 1);
    const FakeHttpServer::Request& request = server.requests[0];
    EXPECT_EQ(request.path, "/api/ping");
    EXPECT_EQ(request.header("authorization"), QByteArray(""));
    EXPECT_EQ(request.header("timestamp"), QByteArray("1700000000000000"));
}

TEST(HttpClientUpload, StreamsPartsInOrderWithProgress)
{
    FakeHttpServer server(QStringLiteral("127.0.0.8"));
    server.setHandler(FakeHttpServer::answer(200, "OK", R"({"code":200,"message":"","data":""})"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("报告 1.bin"));
    QByteArray content(6 * 1024 * 1024 + 123, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    HttpClient client({ .sTimeout = 0 });
    QList<std::pair<qint64, qint64>> progress;
    const QList<MultipartPart> parts = { MultipartPart::text("apiAuth", R"({"ts":"1","data":"x"})"),
        MultipartPart::text("dirUri", "sddefault:/a"), MultipartPart::file("file", path) };
    const HttpResult<QString> result = runTask(HttpHelper::uploadCall<QString>(
        client, HttpClientRequest { .url = server.url() + "/filemgr/uploadFile" }, parts,
        NodeCall::uploadFileToUri,
        [&](qint64 sent, qint64 total) {
            progress.append({ sent, total });
        },
        HttpHelper::noData));
    EXPECT_TRUE(result.isSuccessful()) << result.message.toStdString();

    ASSERT_EQ(server.requests.size(), 1);
    const FakeHttpServer::Request& request = server.requests[0];
    QList<QByteArray> names;
    QByteArray fileHeaders;
    QByteArray fileBody;
    for (const FakeHttpServer::FormPart& part : FakeHttpServer::formParts(request)) {
        names.append(part.name);
        if (part.name == "file") {
            fileHeaders = part.headers;
            fileBody = part.body;
        }
    }
    EXPECT_EQ(names, (QList<QByteArray> { "apiAuth", "dirUri", "file" }));
    EXPECT_TRUE(fileHeaders.contains("filename=\"报告 1.bin\"")) << fileHeaders.toStdString();
    EXPECT_TRUE(fileBody == content) << fileBody.size() << " bytes received of " << content.size();
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().first, request.body.size());
    EXPECT_EQ(progress.last().second, request.body.size());
}

// Calls of one client reuse curl's handles: nothing of one call may reach
// the next (method, body, headers, form).
TEST(HttpClientReuse, NothingOfACallReachesTheNext)
{
    FakeHttpServer server(QStringLiteral("127.0.0.8"));
    server.setHandler(FakeHttpServer::answer(200, "OK", "{}"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("part.bin"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("file content");
    }
    HttpClient client({});
    HttpClientRequest put = HttpClientRequest::postJson(server.url() + "/one", { { "a", 1 } });
    put.method = "PUT";
    put.setHeader("x-first", "1");
    ASSERT_TRUE(runTask(client.send(put)).ok());
    ASSERT_TRUE(runTask(client.upload(HttpClientRequest { .url = server.url() + "/two" },
                            { MultipartPart::text("t", "v"), MultipartPart::file("file", path) }))
                    .ok());
    ASSERT_TRUE(runTask(client.send(HttpClientRequest::get(server.url() + "/three"))).ok());
    ASSERT_TRUE(runTask(client.send(HttpClientRequest::postJsonText(server.url() + "/four", "[]"))).ok());

    ASSERT_EQ(server.requests.size(), 4);
    EXPECT_EQ(server.requests[0].method, "PUT");
    const FakeHttpServer::Request& upload = server.requests[1];
    EXPECT_EQ(upload.method, "POST");
    EXPECT_FALSE(upload.header("x-first"));
    EXPECT_EQ(FakeHttpServer::formParts(upload).size(), 2);
    const FakeHttpServer::Request& get = server.requests[2];
    EXPECT_EQ(get.method, "GET");
    EXPECT_TRUE(get.body.isEmpty());
    EXPECT_FALSE(get.header("x-first"));
    EXPECT_FALSE(get.header("content-type"));
    const FakeHttpServer::Request& json = server.requests[3];
    EXPECT_EQ(json.method, "POST");
    EXPECT_EQ(json.body, "[]");
    EXPECT_FALSE(json.header("x-first"));
}

TEST(HttpClientUpload, UnreadableFileIsTheCallsOwnFailure)
{
    FakeHttpServer server(QStringLiteral("127.0.0.8"));
    HttpClient client({});
    const HttpResult<QString> result = runTask(HttpHelper::uploadCall<QString>(client,
        HttpClientRequest { .url = server.url() + "/filemgr/uploadFile" },
        { MultipartPart::file("file", QStringLiteral("/nonexistent/file.bin")) }, NodeCall::uploadFileToUri,
        {}, HttpHelper::noData));
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(result.message, QStringLiteral("发送失败"));
    EXPECT_EQ(server.connections, 0);
}
