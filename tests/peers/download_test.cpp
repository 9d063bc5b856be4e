/*
 * Runs HttpHelper::downloadCall against a local fake server and checks what ends up on disk. A
 * test installs a handler that writes the response, calls download, and then looks at the result,
 * the target file, the recorded progress and the entries of the target's folder. The rule behind
 * the tests is that the target is replaced only by a complete body: after a cancel, a broken
 * connection, an error status or a time-out it is as before, with no temporary file beside it.
 */
#include "peers/httpcalls.h"
#include "http/client/clienthelper.h"
#include "peers/httpclients.h"

#include "tests/support/fakehttpserver.h"
#include "tests/support/testutils.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {
// The bytes repeat only every 251 positions, which does not divide the usual power-of-two block
// sizes, so a block lost, doubled or swapped changes the content.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 31 % 251);
    return bytes;
}

// The length is only announced; handlers may send less to leave the body unfinished.
QByteArray headersWithLength(qint64 length)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
        + QByteArray::number(length) + "\r\n\r\n";
}

// The marker keeps a missing file apart from an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct Download : ::testing::Test
{
    QTemporaryDir dir;
    FakeHttpServer server { QStringLiteral("127.0.0.9") };
    HttpClients clients;
    // The two folders do not exist at first, so a download has to create them unless putOldTarget
    // did.
    QString target = dir.filePath(QStringLiteral("sub/folder/file.bin"));
    QList<std::pair<qint64, qint64>> progress;

    // The progress lambda refers to the fixture and to local values, which is valid because
    // runTask returns only when the call has finished. The list of progress is not cleared between
    // calls.
    HttpResult<QString> download(CancelToken token = {}, std::function<void()> onFirstProgress = {})
    {
        return runTask(HttpHelper::downloadCall(clients.clientForDownload(),
            HttpClientRequest::postJson(
                server.url() + "/filemgr/downloadFile", { { "uri", "sd:/file.bin" } }),
            target, NodeCall::downloadUri, token, [&, onFirstProgress](qint64 received, qint64 total) {
                progress.append({ received, total });
                // Called while the body is still arriving, which lets a test cancel in the middle
                // of a transfer.
                if (progress.size() == 1 && onFirstProgress)
                    onFirstProgress();
            }));
    }

    void putOldTarget()
    {
        QDir().mkpath(QFileInfo(target).absolutePath());
        // The file object closes, and so flushes, at the end of this function, before a download
        // starts.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }

    // Only the target (or nothing) in its folder: no temporary file left.
    QStringList folderEntries() const
    {
        // Hidden and system entries are included so that a temporary file with a leading dot would
        // show up.
        return QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};
}

TEST_F(Download, BodyReplacesTheTargetWithProgressToTheEnd)
{
    putOldTarget();
    // 3 MiB plus 7 bytes, 3,145,735 in all, ends in a partly filled block.
    const QByteArray body = pattern(3 * 1024 * 1024 + 7);
    server.setHandler(FakeHttpServer::answer(200, "OK", body));
    const HttpResult<QString> result = download();
    EXPECT_EQ(result.code, 200);
    EXPECT_EQ(result.codeText, QString());
    EXPECT_EQ(result.message, QString());
    // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of bytes.
    EXPECT_TRUE(readFile(target) == body);
    EXPECT_EQ(folderEntries(), QStringList { QStringLiteral("file.bin") });
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), (std::pair<qint64, qint64>(body.size(), body.size())));
}

TEST_F(Download, BodyOfUnknownLengthIntoMissingFolders)
{
    const QByteArray body = pattern(200 * 1024);
    server.setHandler([&](const FakeHttpServer::Request&, QTcpSocket& socket) {
        // No length: the body ends when the connection closes.
        socket.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body);
        // Qt sends the pending data before it closes, and the close is what tells the client that
        // the body is complete.
        socket.disconnectFromHost();
    });
    const HttpResult<QString> result = download();
    EXPECT_TRUE(result.isSuccessful()) << result.message.toStdString();
    EXPECT_TRUE(readFile(target) == body);
    ASSERT_FALSE(progress.isEmpty());
    // With no announced length the total is reported as -1 while the received count is still
    // exact.
    EXPECT_EQ(progress.last(), (std::pair<qint64, qint64>(body.size(), -1)));
}

TEST_F(Download, CancelledLeavesNoFile)
{
    server.setHandler([](const FakeHttpServer::Request&, QTcpSocket& socket) {
        // Part of a large body, then the server waits.
        socket.write(headersWithLength(64 << 20) + pattern(256 * 1024));
    });
    CancelToken token;
    // download takes the token by value, so cancelling the test's own token works only because
    // copies share one state.
    const HttpResult<QString> result = download(token, [&] { token.cancel(); });
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(result.message, QStringLiteral("请求取消"));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(folderEntries(), QStringList());
}

TEST_F(Download, FailureKeepsTheOldTarget)
{
    struct Case
    {
        const char* name;
        FakeHttpServer::Handler handler;
        const char* message;
    };
    // The first case announces 1 MiB and sends 307,200 bytes, so data already received must be
    // thrown away. The second is a complete answer whose error page must not become the file.
    const Case cases[] = {
        { "closed mid-body",
            [](const FakeHttpServer::Request&, QTcpSocket& socket) {
                socket.write(headersWithLength(1 << 20) + pattern(300 * 1024));
                socket.disconnectFromHost();
            },
            "未知错误" },
        { "status 404", FakeHttpServer::answer(404, "Not Found", "Page not found"), "服务器访问异常" },
    };
    // Written once for both cases, so the second also finds the target that the first left in
    // place.
    putOldTarget();
    for (const Case& c : cases) {
        server.setHandler(c.handler);
        const HttpResult<QString> result = download();
        EXPECT_EQ(result.code, -1) << c.name;
        EXPECT_EQ(result.message, QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(readFile(target), "old") << c.name;
        EXPECT_EQ(folderEntries(), QStringList { QStringLiteral("file.bin") }) << c.name;
    }
}

TEST_F(Download, ReceiveTimeOutBoundsTheWholeBody)
{
    // Data keeps coming, but not all of it within the receive time-out.
    QTimer drip;
    // Becomes null when the socket is deleted, so a late tick of the timer does not write to it.
    QPointer<QTcpSocket> peer;
    server.setHandler([&](const FakeHttpServer::Request&, QTcpSocket& socket) {
        socket.write(headersWithLength(1 << 20));
        peer = &socket;
        // 1 KiB every 150 ms would need about 154 seconds for the 1 MiB. The gaps stay well under
        // 600 ms, so a time-out that restarted with each piece of data would not fire.
        drip.start(150);
    });
    QObject::connect(&drip, &QTimer::timeout, [&] {
        if (peer)
            peer->write(pattern(1024));
    });
    auto client = ClientHelper::createClient({ .rTimeout = 600 });
    // Called directly because download uses the fixture's own client, which does not have the
    // short time-out.
    const HttpResult<QString> result = runTask(HttpHelper::downloadCall(*client,
        HttpClientRequest::postJson(server.url() + "/filemgr/getFileThumb", { { "uri", "sd:/a.jpg" } }),
        target, NodeCall::downloadUriThumb));
    EXPECT_EQ(result.message, QStringLiteral("请求返回超时"));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(folderEntries(), QStringList());
}
