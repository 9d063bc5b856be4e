#include "tests/faults/faultsupport.h"
#include "tests/support/fakehttpserver.h"

#include "server/quaymovernodecontext.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>

#include <memory>

namespace {
const QByteArray kCheck = "GET /check HTTP/1.1\r\nHost: n\r\n\r\n";
const QString kHostileUuid = QStringLiteral("0badbeef0badbeef0badbeef0badbeef");

// Answers every sync call with an envelope whose node list never ends, as
// fast as the caller reads, up to `cap` bytes a connection (the test's own
// bound).
class EndlessPeer
{
public:
    explicit EndlessPeer(const QString& address)
        : server(address)
    {
        server.setHandler([this](const FakeHttpServer::Request& request, QTcpSocket& socket) {
            if (!request.path.startsWith("/syncTransferNodeContext")) {
                socket.write(FakeHttpServer::response(404, "Not Found", "Page not found"));
                socket.disconnectFromHost();
                return;
            }
            ++syncCalls;
            stream(&socket);
        });
    }

    FakeHttpServer server;
    int syncCalls = 0;
    qint64 mostSentOnOneConnection = 0;

private:
    static constexpr qint64 kCap = qint64(400) << 20;

    void stream(QTcpSocket* socket)
    {
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
        auto sent = std::make_shared<qint64>(0);
        const QByteArray opening = R"({"code":200,"msg":"","data":{"nodeList":[)";
        QByteArray element = R"({"nodeName":"x","nodeAddress":"http://127.0.0.1:1","canRecv":true,)"
                             R"("canSend":true,"nodeUuid":"1","nodeInfo":"","nodePlat":""},)";
        QByteArray piece;
        while (piece.size() < (1 << 20))
            piece += element;
        const auto chunk = [](const QByteArray& bytes) {
            return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
        };
        socket->write(chunk(opening));
        QPointer<QTcpSocket> guarded(socket);
        auto refill = [this, guarded, sent, piece, chunk] {
            while (guarded && guarded->state() == QAbstractSocket::ConnectedState
                && guarded->bytesToWrite() < (4 << 20) && *sent < kCap) {
                guarded->write(chunk(piece));
                *sent += piece.size();
                mostSentOnOneConnection = std::max(mostSentOnOneConnection, *sent);
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
        refill();
    }
};
}

// A peer that answers a sync call with a body that never ends (1.5 GB once
// took a node's memory to 4.8 GB and its "/check" past 5 s, every round):
// the node reads no more than a node list can hold, counts the call as
// failed, and serves on with its memory where it was.
TEST(HostilePeer, EndlessSyncAnswerIsCutAndTheNodeServesOn)
{
    // Freed blocks must go back for the memory figure to mean anything.
    qputenv("ASAN_OPTIONS",
        qgetenv("ASAN_OPTIONS") + ":quarantine_size_mb=4:allocator_release_to_os_interval_ms=100");
    QTemporaryDir dir;
    const QHostAddress address(QStringLiteral("127.0.0.180"));
    NodeProcess node(dir.path(), Faults::nodeArguments(address.toString()));
    ASSERT_TRUE(node.waitForOutput(QStringLiteral("address: "))) << qPrintable(node.output());
    const quint16 port = Faults::portOf(node);
    const qint64 pid = node.process().processId();
    EndlessPeer peer(QStringLiteral("127.0.0.181"));

    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Faults::exchange(address, port, kCheck));
    const qint64 startKib = Faults::residentKib(pid);
    ASSERT_GT(startKib, 0);

    // The hostile peer makes itself known the way any peer does.
    TransferNode hostile { QStringLiteral("hostile"), peer.server.url(), true, true, kHostileUuid,
        QStringLiteral("linux"), QStringLiteral("linux") };
    const auto wrap = std::make_shared<TransferNodeWrap>();
    *wrap->transferNode = hostile;
    const QByteArray body = R"({"context":)"
        + QByteArray::fromStdString(QuaymoverNodeContext { { wrap } }.toJson().dump()) + R"(,"nodeUuid":")"
        + kHostileUuid.toLatin1() + R"(","pList":"","apiAuth":)" + Faults::tokenFor(Faults::kPassword) + "}";
    const auto joined = Faults::exchange(address, port,
        "POST /syncTransferNodeContext HTTP/1.1\r\nHost: n\r\nContent-Type: "
        "application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(joined && joined->code() == 200) << (joined ? joined->body.constData() : "no answer");

    // Two rounds of sync calls (one every 5 s), with "/check" asked
    // throughout.
    ASSERT_TRUE(waitUntil([&] { return peer.syncCalls >= 1; }, 15000)) << "the node never called the peer";
    qint64 peakKib = startKib;
    qint64 slowestCheckMs = 0;
    int checks = 0;
    QElapsedTimer watch;
    watch.start();
    while (watch.elapsed() < 11000 || peer.syncCalls < 2) {
        if (watch.elapsed() > 30000)
            break;
        QElapsedTimer one;
        one.start();
        const auto check = Faults::exchange(address, port, kCheck, 5000);
        slowestCheckMs = std::max(slowestCheckMs, one.elapsed());
        ASSERT_TRUE(check && check->code() == 200) << "check " << checks << " unanswered";
        ++checks;
        peakKib = std::max(peakKib, Faults::residentKib(pid));
        waitUntil([] { return false; }, 200);
    }
    std::printf("%d sync calls, at most %lld bytes sent on one; %d checks, slowest %lld ms; rss %lld -> peak "
                "%lld KiB\n",
        peer.syncCalls, peer.mostSentOnOneConnection, checks, slowestCheckMs, startKib, peakKib);
    EXPECT_GE(peer.syncCalls, 2);
    // The node stops reading at its limit; socket buffers hold a few MB more.
    EXPECT_LT(peer.mostSentOnOneConnection, qint64(64) << 20);
    EXPECT_LT(peakKib - startKib, 50 * 1024);
    // A liveness bound, not a speed figure: before the limit a check took
    // several seconds while the node swallowed the answer.
    EXPECT_LT(slowestCheckMs, 2000);
    EXPECT_EQ(node.state(), QProcess::Running);
}
