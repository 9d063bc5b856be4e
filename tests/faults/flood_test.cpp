/*
 * Loads a real node with idle, slow and busy clients and checks that it keeps answering, serves
 * afterwards and gives its memory back. The test warms the node up and notes its resident memory,
 * then runs the floods one after another against that same process. During each flood, Probes
 * sends separate checks from an address of its own and collects misses and the slowest time. A
 * flood returns its answer count, 0 when it could not be made, or -1 when there is nothing to
 * count. Memory is compared only after the last flood.
 */
#include "tests/faults/faultsupport.h"
#include "tests/support/socketcrowd.h"
#include "tests/support/testutils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

namespace {
constexpr int kAnswerWithinMs = 2000;
const QByteArray kCheck = "GET /check HTTP/1.1\r\nHost: n\r\n\r\n";

QList<QHostAddress> floodSources(int count)
{
    QList<QHostAddress> sources;
    for (int i = 1; i <= count; ++i)
        sources.append(QHostAddress(QStringLiteral("127.0.6.%1").arg(i)));
    return sources;
}

// A well-behaved peer asks "/check" on a fresh connection; the time it took,
// or -1 when no answer came within the allowed time (why in *failure).
qint64 probe(const QHostAddress& node, quint16 port, QString* failure)
{
    QElapsedTimer elapsed;
    // The clock starts before connecting, so the time includes the wait for the connection.
    elapsed.start();
    Faults::BlockingClient client;
    // The source address lies outside 127.0.6.x, so the probe never shares an address with the
    // crowd.
    if (!client.connectTo(node, port, QHostAddress(QStringLiteral("127.0.0.171")), kAnswerWithinMs)) {
        *failure = QStringLiteral("no connection after %1 ms").arg(elapsed.elapsed());
        return -1;
    }
    const auto answer = client.send(kCheck) ? client.read(kAnswerWithinMs) : std::nullopt;
    // Connecting and reading each have their own 2000 ms limit, so the sum is checked too: 1500 ms
    // for each would pass both limits yet take 3000 ms.
    if (!answer || answer->code() != 200 || elapsed.elapsed() > kAnswerWithinMs) {
        *failure = QStringLiteral("%1 after %2 ms")
                       .arg(answer ? QString::fromUtf8(answer->body.left(80)) : QStringLiteral("no answer"))
                       .arg(elapsed.elapsed());
        return -1;
    }
    return elapsed.elapsed();
}

// Results of the checks made during one flood; slowest covers only those that were answered in
// time.
struct Probes
{
    int tried = 0;
    int missed = 0;
    qint64 slowest = 0;
    QStringList failures;
    void take(const QHostAddress& node, quint16 port)
    {
        ++tried;
        QString failure;
        // The worker thread writes failure, and offTheLoop joins it before returning, so reading
        // the text below does not race.
        const qint64 ms = Faults::offTheLoop<qint64>([&] { return probe(node, port, &failure); });
        if (ms < 0) {
            ++missed;
            failures.append(failure);
        } else {
            slowest = std::max(slowest, ms);
        }
    }
};

// 10,000 small requests: each client sends its share on one keep-alive
// connection, opening a new one whenever the node closes it.
int smallRequests(
    const QHostAddress& node, quint16 port, int clients, int total, const std::function<void()>& meanwhile)
{
    // The client threads update both counters while the calling thread polls running, hence the
    // atomics.
    std::atomic<int> answered { 0 };
    std::atomic<int> running { clients };
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            // Clients share ten addresses: with 50 clients each address has five, and client 12
            // uses 127.0.6.3.
            const QHostAddress source(QStringLiteral("127.0.6.%1").arg(1 + c % 10));
            Faults::BlockingClient client;
            bool open = false;
            // Only an answered request advances i, so a failed one is tried again. The 20 failures
            // are counted over the client's whole run, not in a row. The division drops a
            // remainder, so total should be a multiple of clients: 10000 / 50 gives 200 each.
            for (int i = 0, failures = 0; i < total / clients && failures < 20;) {
                if (!open)
                    open = client.connectTo(node, port, source, 5000);
                const auto answer = open && client.send(kCheck) ? client.read(5000) : std::nullopt;
                if (answer && answer->status == 200) {
                    ++answered;
                    ++i;
                } else {
                    ++failures;
                    // The next pass reconnects, and connectTo first closes the old socket and
                    // drops its partial answer.
                    open = false;
                }
            }
            --running;
        });
    }
    // The callback runs on the calling thread. After 600 rounds the polling ends even if clients
    // are still busy, and the joins below wait for them.
    for (int rounds = 0; running > 0 && rounds < 600; ++rounds)
        meanwhile();
    for (std::thread& thread : threads)
        thread.join();
    return answered;
}
}

// Crowds of idle, slow and busy peers against a real node: a well-behaved
// peer gets "/check" answered within 2 s throughout, the node serves
// normally after each crowd, and its memory comes back to where it started.
TEST(Floods, NodeAnswersThroughoutAndRecovers)
{
    constexpr int kIdle = 2000;
    constexpr int kSlow = 600;
    // The 200 beyond the crowd leave descriptors for the test's own files, pipes and probes.
    if (!SocketCrowd::reserveDescriptors(kIdle + 200))
        GTEST_SKIP() << "the descriptor limit cannot hold the crowd";
    // The address sanitizer keeps freed blocks in its quarantine and freed
    // pages from the system unless told, which would hide whether the node
    // gave its memory back.
    qputenv("ASAN_OPTIONS",
        qgetenv("ASAN_OPTIONS") + ":quarantine_size_mb=4:allocator_release_to_os_interval_ms=100");
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/file")));
    // 256 KiB of known content lets servesNormally compare the whole download instead of trusting
    // its status.
    const QByteArray served = Faults::versionContent(5, 1, 256 * 1024);
    ASSERT_TRUE(Faults::writeFile(dir.path() + QStringLiteral("/file/served.bin"), served));
    const QHostAddress address(QStringLiteral("127.0.0.170"));
    NodeProcess node(dir.path(), Faults::nodeArguments(address.toString()));
    ASSERT_TRUE(node.waitForOutput(QStringLiteral("address: "))) << qPrintable(node.output());
    const quint16 port = Faults::portOf(node);
    const qint64 pid = node.process().processId();

    QString lastServing;
    // Asks for a small answer and a whole file. The outcome is kept in lastServing because
    // waitUntil only says whether the condition came true, not why it failed.
    auto servesNormally = [&] {
        const auto check = Faults::exchange(address, port, kCheck);
        const auto download
            = Faults::exchange(address, port, Faults::downloadRequest("sddefault:/served.bin"));
        lastServing = QStringLiteral("check %1, download %2 %3")
                          .arg(check ? QString::fromUtf8(check->body) : QStringLiteral("none"))
                          .arg(download ? download->status : 0)
                          .arg(download ? QString::fromUtf8(download->body.left(80)) : QString());
        return check && check->code() == 200 && download && download->status == 200
            && download->body == served;
    };
    // Warm: the first answers allocate what every later one reuses.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(servesNormally());
    const qint64 startKib = Faults::residentKib(pid);
    // residentKib gives -1 when it cannot read the process, which would make the comparison at the
    // end meaningless.
    ASSERT_GT(startKib, 0);

    struct Flood
    {
        const char* label;
        std::function<int(Probes&)> run; // answers the flood got, or -1 when it has none to count
    };
    const QList<QHostAddress> sources = floodSources(8);
    // The pause between checks keeps this thread's event loop running, so the node's output is
    // still read.
    auto probeFor = [&](Probes& probes, int times) {
        for (int i = 0; i < times; ++i) {
            probes.take(address, port);
            QTest::qWait(100);
        }
    };
    const Flood floods[] = {
        { "2000 idle connections",
            [&](Probes& probes) {
                // The crowd is local to this call, so the recovery checks come after its lifetime
                // has ended.
                SocketCrowd crowd;
                if (!crowd.open(address, port, sources, kIdle))
                    return 0;
                probeFor(probes, 10);
                return -1;
            } },
        { "600 slow clients from 8 addresses",
            [&](Probes& probes) {
                SocketCrowd crowd;
                if (!crowd.open(address, port, sources, kSlow, 4096))
                    return 0;
                // The first three openings stay unfinished: a header line without end, a body of 7
                // bytes where 4096 are promised, and an upload cut after 300 bytes. The fourth is
                // a complete download request.
                const QList<QByteArray> openings = { "GET /check HTTP/1.1\r\nHost: n\r\nX-Slow: ",
                    "POST /filemgr/getFileList HTTP/1.1\r\nHost: n\r\nContent-Length: 4096\r\n\r\n{\"uri\":",
                    Faults::uploadRequest("sddefault:", "slow.bin", QByteArray(64 * 1024, 's')).left(300),
                    Faults::downloadRequest("sddefault:/served.bin") };
                for (int i = 0; i < kSlow; ++i)
                    crowd.send(i, openings[i % openings.size()]);
                // A byte each, now and then, as a slow client sends.
                for (int drip = 0; drip < 5; ++drip) {
                    for (int i = 0; i < kSlow; ++i) {
                        // Index 3 is the complete request, where an extra byte would begin another
                        // one. The other 450 of the 600 clients send one byte in each of five
                        // passes, with three checks after each pass.
                        if (i % openings.size() != 3)
                            crowd.send(i, "x");
                    }
                    probeFor(probes, 3);
                }
                return -1;
            } },
        { "10000 small requests from 50 clients",
            [&](Probes& probes) {
                // One check per round keeps the polling in smallRequests short, so the end of the
                // clients is noticed soon.
                return smallRequests(address, port, 50, 10000, [&] { probeFor(probes, 1); });
            } },
    };
    for (const Flood& flood : floods) {
        SCOPED_TRACE(flood.label);
        Probes probes;
        QElapsedTimer elapsed;
        elapsed.start();
        const int answered = flood.run(probes);
        EXPECT_NE(answered, 0) << "the crowd could not be made";
        // A flood that returns -1 has no answers to count and is judged by its probes alone.
        if (answered > 0) {
            EXPECT_EQ(answered, 10000);
        }
        EXPECT_EQ(probes.missed, 0) << "of " << probes.tried << " checks, " << probes.missed
                                    << " got no answer within 2 s: "
                                    << qPrintable(probes.failures.join(QStringLiteral("; ")));
        // No missed checks would prove little if hardly any had been made, as when a flood ends
        // very quickly.
        EXPECT_GE(probes.tried, 5);
        // Recovery may take up to 10 s; only the checks made during the flood are held to 2 s.
        EXPECT_TRUE(waitUntil(servesNormally, 10000))
            << "the node does not serve after the crowd; it is "
            << (node.state() == QProcess::Running ? "running" : "gone") << ": " << qPrintable(lastServing);
        std::printf("%s | %d checks, slowest %lld ms | %s | %.1f s | rss %lld KiB\n", flood.label,
            probes.tried, probes.slowest, probes.missed == 0 ? "survived" : "FAILED",
            double(elapsed.elapsed()) / 1000, Faults::residentKib(pid));
    }
    // The crowds' connections are gone; so is what they held.
    qint64 endKib = 0;
    // Freed memory may go back to the system with a delay, so the figure is polled for up to 10 s.
    // The limit is 20 MiB of growth: a start of 100000 KiB must end below 120480.
    waitUntil(
        [&] {
            endKib = Faults::residentKib(pid);
            return endKib - startKib < 20 * 1024;
        },
        10000);
    std::printf("node memory: %lld KiB before the floods, %lld KiB after\n", startKib, endKib);
    EXPECT_LT(endKib - startKib, 20 * 1024);
    // A node that is gone would read as -1 KiB and pass the memory comparison, so this shows that
    // the process measured is still serving.
    EXPECT_TRUE(servesNormally());
}
