/*
 * Drives the HTTP client over loopback sockets and checks what a caller sees when a transfer
 * fails, stalls, reuses a connection or receives too much. The tests go either through the node
 * call helpers, to see the final code and message, or straight to a client, to see the raw outcome
 * and its error kind. Fake servers run on the same event loop as the client, so their handlers
 * must return at once and send long bodies piece by piece. Servers are told apart by loopback
 * address, and many tests measure elapsed time to prove which time-out fired.
 */
#include "http/client/clienthelper.h"
#include "peers/httpcalls.h"
#include "peers/httpclients.h"

#include "tests/support/fakehttpserver.h"
#include "tests/support/fullbackloglistener.h"
#include "tests/support/testutils.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <memory>

namespace {
struct Timed
{
    HttpResult<QString> result;
    qint64 elapsedMs;
};

// Every transport failure travels the same path through a node call.
Timed callNewFolderStyle(HttpClient& client, const QString& url)
{
    // Covers the whole call, from building the request to the finished result, so the bounds in
    // the tests include connecting and sending.
    QElapsedTimer timer;
    timer.start();
    HttpResult<QString> result = runTask(HttpHelper::httpResultCall<QString>(client,
        HttpClientRequest::postJson(url + "/filemgr/newFolder", { { "uri", "sd:/" } }), NodeCall::newFolder,
        HttpHelper::noData));
    return { result, timer.elapsed() };
}

void expectTransportFailure(const HttpResult<QString>& result, const char* message)
{
    // The message is the only thing that tells transport failures apart here: code, codeText and
    // the missing data are the same for them.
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
    // The body is captured by value because the handler is run long after this function returned.
    // Content-Length lets the client see the end of the answer without the socket being closed,
    // which is what makes reuse possible.
    return [body](const FakeHttpServer::Request&, QTcpSocket& socket) {
        socket.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    };
}

QTemporaryFile* sparseFile(QObject* parent, qint64 size)
{
    // The parent owns the object, and the file is removed from disk when the object is destroyed,
    // so the parent must outlive the transfer.
    auto* file = new QTemporaryFile(parent);
    EXPECT_TRUE(file->open());
    // Growing an empty file by resize() gives it its length without writing the content, so
    // hundreds of megabytes cost next to nothing.
    EXPECT_TRUE(file->resize(size));
    // The upload opens the file by its name; closing does not remove it.
    file->close();
    return file;
}
}

TEST_F(TransportFailures, RefusedConnectionIsUnknownError)
{
    QString url;
    {
        // Taking the URL from a server that is destroyed at the end of this block yields an
        // address and port where nothing listens any more.
        FakeHttpServer closed(QStringLiteral("127.0.0.2"));
        url = closed.url();
    }
    const Timed timed = callNewFolderStyle(clients.client2000(), url);
    expectTransportFailure(timed.result, "未知错误");
    // A refusal has to come back at once. A longer time would mean that some time-out was waited
    // out instead.
    EXPECT_LT(timed.elapsedMs, 1000);
}

TEST_F(TransportFailures, ConnectThatNeverCompletesIsConnectTimeout)
{
    FullBacklogListener listener("127.0.0.3");
    const Timed timed = callNewFolderStyle(clients.client1000(), listener.url());
    expectTransportFailure(timed.result, "连接超时");
    // The lower bound proves that the time-out was really waited for, with some slack for timers;
    // the upper one leaves room for a busy machine.
    EXPECT_GE(timed.elapsedMs, 900);
    EXPECT_LT(timed.elapsedMs, 3000);
}

TEST_F(TransportFailures, SilentServerIsReceiveTimeout)
{
    // No handler is set, so the request is taken in and recorded but gets no reply.
    FakeHttpServer silent(QStringLiteral("127.0.0.4"));
    const Timed timed = callNewFolderStyle(clients.client2000(), silent.url());
    expectTransportFailure(timed.result, "请求返回超时");
    // One recorded request shows that connecting and sending had finished, so the wait that ran
    // out was the one for the answer.
    EXPECT_EQ(silent.requests.size(), 1);
    EXPECT_GE(timed.elapsedMs, 1900);
    EXPECT_LT(timed.elapsedMs, 4000);
}

TEST_F(TransportFailures, BodyThatStopsGoingOutIsSendTimeout)
{
    FakeHttpServer stalling(QStringLiteral("127.0.0.5"));
    // The server stops after the headers, so the socket buffers fill up and the client can send no
    // more of the body.
    stalling.setStallAfterHeaders(true);
    QTemporaryDir dir;
    QFile big(dir.filePath(QStringLiteral("big.bin")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Sparse: far more than loopback's socket buffers can swallow.
    ASSERT_TRUE(big.resize(qint64(256) << 20));
    big.close();
    // The three limits are equal, so the duration alone cannot say which one fired. The message
    // and the progress counter below do that.
    auto client = ClientHelper::createClient({ .cTimeout = 1000, .rTimeout = 1000, .sTimeout = 1000 });
    qint64 lastSent = 0;
    QElapsedTimer timer;
    timer.start();
    // Called directly on the client because the progress callback is needed here. It may capture
    // lastSent by reference, as runTask() ends before the variable goes out of scope.
    const HttpOutcome outcome = runTask(client->upload(HttpClientRequest { .url = stalling.url() + "/up" },
        { MultipartPart::file("file", big.fileName()) }, [&](qint64 sent, qint64) { lastSent = sent; }));
    // ASSERT, since the next line dereferences the error.
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(ClientHelper::wrapTransportError(*outcome.error).message, QStringLiteral("发送请求超时"));
    EXPECT_TRUE(stalling.headersSeen);
    // Together these two place the stall inside the body: some bytes went out, but fewer than the
    // 268435456 of the file.
    EXPECT_GT(lastSent, 0);
    EXPECT_LT(lastSent, big.size());
    EXPECT_GE(timer.elapsed(), 900);
}

TEST_F(TransportFailures, StatusOutsideTwoHundredsIsBadResponse)
{
    FakeHttpServer server(QStringLiteral("127.0.0.6"));
    server.setHandler(FakeHttpServer::answer(404, "Not Found", "Page not found"));
    const Timed timed = callNewFolderStyle(clients.client2000(), server.url());
    // The 404 does not become the result's code. It is folded into the common -1 failure like a
    // broken connection.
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
    // A full round lies between two calls to the same peer, so its connection must stay open while
    // the five others are used.
    for (int round = 0; round < 3; ++round) {
        for (const auto& peer : peers) {
            const HttpOutcome outcome
                = runTask(clients.client1000().send(HttpClientRequest::get(peer->url() + "/check")));
            ASSERT_TRUE(outcome.ok()) << outcome.error->text.toStdString();
        }
    }
    for (const auto& peer : peers) {
        // Three requests over a single accepted connection prove the reuse; a dropped and reopened
        // one would leave the request count right but raise the other.
        EXPECT_EQ(peer->requests.size(), 3) << peer->url().toStdString();
        EXPECT_EQ(peer->connections, 1) << peer->url().toStdString();
    }
}

// A kept connection has no connect time of its own; each call's time-outs
// must hold on it all the same, and a peer that went away must fail the
// next call at once.
TEST_F(TransportFailures, KeptConnectionKeepsEachCallsTimeouts)
{
    // One client serves the whole test, because the kept connections belong to it.
    auto client = ClientHelper::createClient({ .cTimeout = 1000, .rTimeout = 1000, .sTimeout = 1000 });
    const auto call = [&](FakeHttpServer& server) {
        return runTask(client->send(HttpClientRequest::get(server.url() + "/check")));
    };
    QElapsedTimer timer;

    FakeHttpServer silent(QStringLiteral("127.0.0.26"));
    silent.setHandler(keepAliveAnswer("{}"));
    // This first call opens the connection and must succeed, or there would be nothing to reuse.
    ASSERT_TRUE(call(silent).ok());
    // From here on the server stays silent, with the connection still open.
    silent.setHandler({});
    timer.start();
    HttpOutcome outcome = call(silent);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error->kind, HttpErrorKind::ReceiveTimeout);
    EXPECT_GE(timer.elapsed(), 900);
    EXPECT_LT(timer.elapsed(), 3000);
    // Still one connection, so the time-out above was measured on the kept one and not on a fresh
    // connect.
    EXPECT_EQ(silent.connections, 1);

    FakeHttpServer stalling(QStringLiteral("127.0.0.27"));
    stalling.setHandler(keepAliveAnswer("{}"));
    ASSERT_TRUE(call(stalling).ok());
    // Switched on only after the first call was answered, since that call has to complete to leave
    // a connection behind.
    stalling.setStallAfterHeaders(true);
    // Owned by the server object, so the file stays on disk until the end of the test.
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
    // Copied out because the server is destroyed before the URL is used again.
    const QString url = gone->url();
    ASSERT_TRUE(runTask(client->send(HttpClientRequest::get(url + "/check"))).ok());
    // Closes both the kept connection and the listening port, so neither reuse nor a new connect
    // can succeed.
    gone.reset();
    timer.start();
    outcome = runTask(client->send(HttpClientRequest::get(url + "/check")));
    ASSERT_FALSE(outcome.ok());
    // Below the 1000 ms of the configured limits, so the failure cannot come from one of them.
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
    // A slash at the end of the base does not double the one that starts the path. A path that is
    // already a full URL ignores the base and keeps its own "//" untouched, and an empty base
    // leaves such a URL as it is.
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
    // The hook gets the request by reference, so what it sets is what goes over the wire.
    auto client = ClientHelper::createSimpleClient(server.url() + "/api", [&](HttpClientRequest& request) {
        ++seen;
        request.setHeader("authorization", "");
        request.setHeader("timestamp", "1700000000000000");
    });
    const HttpOutcome outcome = runTask(client->send(HttpClientRequest::get(QStringLiteral("/ping"))));
    ASSERT_TRUE(outcome.ok()) << outcome.error->text.toStdString();
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(outcome.reasonPhrase, QStringLiteral("OK"));
    // Exactly one run per call; a second run would count here even if the headers came out the
    // same.
    EXPECT_EQ(seen, 1);
    ASSERT_EQ(server.requests.size(), 1);
    const FakeHttpServer::Request& request = server.requests[0];
    // The path alone was given to get(); the base URL's "/api" was put in front.
    EXPECT_EQ(request.path, "/api/ping");
    // An empty header must still be sent. header() gives nothing for an absent one, so equality
    // with empty bytes proves that the line arrived.
    EXPECT_EQ(request.header("authorization"), QByteArray(""));
    EXPECT_EQ(request.header("timestamp"), QByteArray("1700000000000000"));
}

TEST(HttpClientUpload, StreamsPartsInOrderWithProgress)
{
    FakeHttpServer server(QStringLiteral("127.0.0.8"));
    server.setHandler(FakeHttpServer::answer(200, "OK", R"({"code":200,"message":"","data":""})"));
    QTemporaryDir dir;
    // The space and the non-ASCII letters check that the file name reaches the form header as
    // plain UTF-8, unescaped.
    const QString path = dir.filePath(QStringLiteral("报告 1.bin"));
    // 6 MiB and 123 bytes, 6291579 in all: too big for one read of usual size and not a multiple
    // of a block, so the last read is a short one.
    QByteArray content(6 * 1024 * 1024 + 123, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
    {
        // The inner scope closes the file, which flushes it, before the upload reads it through
        // its path.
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
    // Collects the names in the order of arrival; headers and body are kept for the file part
    // only.
    for (const FakeHttpServer::FormPart& part : FakeHttpServer::formParts(request)) {
        names.append(part.name);
        if (part.name == "file") {
            fileHeaders = part.headers;
            fileBody = part.body;
        }
    }
    EXPECT_EQ(names, (QList<QByteArray> { "apiAuth", "dirUri", "file" }));
    EXPECT_TRUE(fileHeaders.contains("filename=\"报告 1.bin\"")) << fileHeaders.toStdString();
    // Compared inside EXPECT_TRUE so that a mismatch prints two sizes instead of megabytes of
    // binary data.
    EXPECT_TRUE(fileBody == content) << fileBody.size() << " bytes received of " << content.size();
    ASSERT_FALSE(progress.isEmpty());
    // Progress counts the whole multipart body, with boundaries, part headers and text fields, so
    // the last report equals the body the server received and is larger than the file.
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
    // A single client for the four calls, since a fresh one would have no used handle whose state
    // could leak.
    HttpClient client({});
    // The order matters: a custom method, body and header come first, then a form, then a GET that
    // would show leftovers of either, and last a plain POST that must not stay a GET.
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
    // The header set for the first call must be gone in the second.
    EXPECT_FALSE(upload.header("x-first"));
    EXPECT_EQ(FakeHttpServer::formParts(upload).size(), 2);
    const FakeHttpServer::Request& get = server.requests[2];
    EXPECT_EQ(get.method, "GET");
    // After an upload, a GET would give itself away by a body or a content type that it did not
    // set.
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
    // The missing file is noticed before any connection is made, so the server sees nothing, and
    // the caller gets the same code and message as for an unreadable answer.
    EXPECT_EQ(server.connections, 0);
}

namespace {
// How the client learns where the body ends: from an announced length, from the connection
// closing, or from a final chunk of size zero.
enum class Framing { Length, Close, Chunked };

// Answers every request with `size` bytes of body framed as asked (a
// chunked body "without end" is `size` too, far past any limit), written as
// the client reads (the client runs on this same event loop), then closes.
FakeHttpServer::Handler bodyOf(qint64 size, Framing framing)
{
    return [=](const FakeHttpServer::Request&, QTcpSocket& socket) {
        QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        if (framing == Framing::Length)
            head += "Content-Length: " + QByteArray::number(size) + "\r\n";
        if (framing == Framing::Chunked)
            head += "Transfer-Encoding: chunked\r\n";
        socket.write(head + "\r\n");
        // Shared, because refill is copied into the signal connection and also called directly,
        // and both copies must advance the same count.
        auto sent = std::make_shared<qint64>(0);
        // Becomes null when the socket is destroyed, which the loop tests before touching it.
        QPointer<QTcpSocket> guarded(&socket);
        auto refill = [=] {
            const QByteArray piece(64 * 1024, 'x');
            // At most about 1 MiB is queued at a time; the rest follows from bytesWritten as the
            // client reads. Without this limit the full 32 MiB would pile up in memory, and once
            // the client has hung up the state test ends the loop.
            while (guarded && guarded->state() == QAbstractSocket::ConnectedState && *sent < size
                && guarded->bytesToWrite() < (1 << 20)) {
                // The last piece is cut to fit: 262145 bytes go out as four pieces of 65536 and
                // one of 1.
                const QByteArray bytes = piece.left(qsizetype(std::min<qint64>(piece.size(), size - *sent)));
                // A chunk starts with its size in hex, so a full piece is announced as "10000".
                guarded->write(framing == Framing::Chunked
                        ? QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n"
                        : bytes);
                *sent += bytes.size();
                // Reached once, as the loop no longer runs when the count equals the size.
                // disconnectFromHost() still delivers the bytes that are queued.
                if (*sent == size) {
                    if (framing == Framing::Chunked)
                        guarded->write("0\r\n\r\n");
                    guarded->disconnectFromHost();
                }
            }
        };
        QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, refill);
        refill();
    };
}
}

// A peer may answer without end. What is read into memory stops at the
// call's limit; a file stops at the size it was listed with unless the
// answer announces its own length (the file grew since the listing).
TEST(HttpClientLimits, AnswersStopAtTheirLimit)
{
    constexpr qint64 kLimit = 256 * 1024;
    struct Case
    {
        const char* name;
        qint64 bodySize;
        Framing framing;
        bool download;
        bool ok;
    };
    // For downloads the framing decides: 262145 bytes ended by closing are refused, being one past
    // the listing, while 524288 bytes with an announced length are accepted.
    const Case cases[] = {
        { "answer at the limit", kLimit, Framing::Length, false, true },
        { "answer past the limit", kLimit + 1, Framing::Length, false, false },
        { "endless chunked answer", qint64(32) << 20, Framing::Chunked, false, false },
        { "endless answer cut by closing", qint64(32) << 20, Framing::Close, false, false },
        { "file as listed", kLimit, Framing::Close, true, true },
        { "file past its listing, no length", qint64(32) << 20, Framing::Chunked, true, false },
        { "file past its listing, closing", kLimit + 1, Framing::Close, true, false },
        { "file grown since the listing, its length announced", 2 * kLimit, Framing::Length, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server(QStringLiteral("127.0.0.9"));
        server.setHandler(bodyOf(c.bodySize, c.framing));
        // answerLimit governs the send() rows; the download rows are bounded by listedSize, set
        // below to the same number.
        HttpClient client({ .answerLimit = kLimit });
        // A new directory per case, so a file left by an earlier row cannot satisfy or spoil the
        // checks on the target.
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("f.bin"));
        HttpClientRequest request = HttpClientRequest::get(server.url() + "/a");
        HttpOutcome outcome;
        if (c.download) {
            request.listedSize = kLimit;
            outcome = runTask(client.download(request, target));
        } else {
            outcome = runTask(client.send(request));
        }
        EXPECT_EQ(outcome.ok(), c.ok) << (outcome.error ? qPrintable(outcome.error->text) : "");
        if (c.ok) {
            // A download is measured on disk and a plain call in memory, and both must be complete
            // to the byte.
            EXPECT_EQ(c.download ? QFileInfo(target).size() : outcome.body.size(), c.bodySize);
        } else {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->kind, HttpErrorKind::TooLarge);
            // A refused download must not leave a partial file under the target name. In the
            // send() rows the path was never used.
            EXPECT_FALSE(QFileInfo::exists(target));
        }
    }
}

// A continued download whose answer has no length stops where the listed
// file ends, in the kept part too.
TEST(HttpClientLimits, ContinuedDownloadNeverGrowsPastTheListedSize)
{
    FakeHttpServer server(QStringLiteral("127.0.0.9"));
    server.setHandler([](const FakeHttpServer::Request&, QTcpSocket& socket) {
        // The range promises 1000 bytes, from 1000 to 1999 of 2000, but 5000 follow and no
        // Content-Length warns of it.
        socket.write(
            "HTTP/1.1 206 Partial\r\nContent-Range: bytes 1000-1999/2000\r\nConnection: close\r\n\r\n");
        socket.write(QByteArray(5000, 'y'));
        socket.disconnectFromHost();
    });
    QTemporaryDir dir;
    const QString part = dir.filePath(QStringLiteral("f.part"));
    {
        QFile file(part);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'x'));
    }
    HttpClient client({});
    HttpClientRequest request = HttpClientRequest::get(server.url() + "/a");
    request.listedSize = 2000;
    // The last argument is the size already kept. 1000 kept and 5000 received would make 6000, so
    // the transfer has to stop at 2000.
    const HttpOutcome outcome = runTask(client.downloadContinuing(request, part, 1000));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error->kind, HttpErrorKind::TooLarge);
    // Checked on the kept file itself: reporting the error is not enough if the surplus was
    // written first.
    EXPECT_LE(QFileInfo(part).size(), 2000);
}

// Node calls take no more than an honest answer of their kind needs: a
// well-formed envelope larger than any node list is a failed sync call.
TEST(HttpClientLimits, SyncAnswerPastANodeListIsAFailedCall)
{
    FakeHttpServer server(QStringLiteral("127.0.0.9"));
    // Valid JSON with code 200 and 12582912 letters as data, so nothing but its size can make the
    // call fail.
    const QByteArray envelope
        = R"({"code":200,"message":"","data":")" + QByteArray(12 << 20, 'x') + R"("})";
    server.setHandler(keepAliveAnswer(envelope));
    HttpClients clients;
    const ComExeResult<QString> result = runTask(HttpHelper::comExeCall<QString>(clients.client2000(),
        HttpClientRequest::postJson(server.url() + "/syncTransferNodeContext", { { "a", 1 } }),
        NodeCall::syncTransferNodeContext, HttpHelper::noData));
    EXPECT_FALSE(result.isSuccess());
}

// A big file may take long to arrive, but a peer that stops sending must
// fail the download: without whole-answer limit the receive time-out counts
// from the last byte.
TEST(HttpClientTimeouts, DownloadsMayTakeLongButNotStall)
{
    struct Case
    {
        const char* name;
        bool coversWhole;
        int pieces; // sent one every 300 ms; the answer announces 8
        bool ok;
    };
    // Eight pieces take about 2400 ms, far over the 1000 ms limit, but the gaps are only 300 ms,
    // so the first row passes and the third fails. In the second the last piece comes at about 600
    // ms and the silence after it runs into the limit.
    const Case cases[] = {
        { "slow but steady", false, 8, true },
        { "stalls after two pieces", false, 2, false },
        { "slow past a whole-answer limit", true, 8, false },
    };
    constexpr int kPiece = 16 * 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server(QStringLiteral("127.0.0.10"));
        // Capturing c by reference holds because the server is destroyed within the same loop
        // pass.
        server.setHandler([&c](const FakeHttpServer::Request&, QTcpSocket& socket) {
            socket.write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(8 * kPiece) + "\r\n\r\n");
            // A child of the socket, so it stops firing when the connection is gone.
            auto* timer = new QTimer(&socket);
            auto sent = std::make_shared<int>(0);
            QObject::connect(timer, &QTimer::timeout, &socket, [&socket, timer, sent, pieces = c.pieces] {
                if (*sent >= pieces) {
                    // Only the sending stops. The socket stays open, so the client meets silence
                    // and not a closed connection, which would be another error.
                    timer->stop();
                    return;
                }
                socket.write(QByteArray(kPiece, 'z'));
                ++*sent;
            });
            timer->start(300);
        });
        HttpClient client({ .cTimeout = 1000,
            .rTimeout = 1000,
            .sTimeout = 1000,
            .receiveTimeoutCoversDownloads = c.coversWhole });
        QTemporaryDir dir;
        const HttpOutcome outcome = runTask(
            client.download(HttpClientRequest::get(server.url() + "/f"), dir.filePath(QStringLiteral("f"))));
        EXPECT_EQ(outcome.ok(), c.ok);
        if (!c.ok) {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->kind, HttpErrorKind::ReceiveTimeout);
        }
    }
}
