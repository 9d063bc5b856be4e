/*
 * Puts one node's TLS port under three kinds of load in turn and measures whether a separate
 * client still gets its answers. Each flood calls a shared probe lambda while its load is up, and
 * the probe adds to a check count, a list of misses and a slowest time. The loop at the end resets
 * those three before each flood, judges them after it, then waits for a normal answer before going
 * on. The node is started once, so a later flood meets whatever an earlier one left in it.
 */
#include "tests/faults/faultsupport.h"
#include "tests/support/socketcrowd.h"
#include "tests/support/testutils.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {
constexpr int kAnswerWithinMs = 2000;
const QByteArray kCheck = "GET /check HTTP/1.1\r\nHost: n\r\n\r\n";
// An address outside the crowds' 127.0.6.x range, so the probe is a different client from the ones
// causing the load.
const QHostAddress kProbeSource(QStringLiteral("127.0.0.172"));
// The first bytes of a TLS record holding a ClientHello, as a client that
// has only begun its handshake sends them.
const QByteArray kHelloStart = QByteArray::fromHex("160301020001");
}

// Crowds on the TLS port: connections that never say hello, clients that
// dribble their handshake, and a flood of full handshakes. A well-behaved
// peer's "/check" over TLS is answered within 2 s throughout, and the node
// serves normally after each crowd.
TEST(TlsFloods, TheTlsPortAnswersThroughout)
{
    constexpr int kHalfOpen = 1000;
    constexpr int kSlow = 600;
    // The largest crowd plus 200 for whatever else the process opens; the 600 clients fit within
    // the same 1200.
    if (!SocketCrowd::reserveDescriptors(kHalfOpen + 200))
        GTEST_SKIP() << "the descriptor limit cannot hold the crowd";
    QTemporaryDir dir;
    const QHostAddress address(QStringLiteral("127.0.0.175"));
    NodeProcess node(dir.path(), Faults::nodeArguments(address.toString()));
    ASSERT_TRUE(node.waitForOutput(QStringLiteral("tls: "))) << qPrintable(node.output());
    const quint16 port = Faults::tlsPortOf(node);
    ASSERT_NE(port, 0);

    int tried = 0;
    QStringList missed;
    qint64 slowest = 0;
    // Misses are recorded, not asserted, so one late answer doesn't end the flood and the final
    // message lists them all.
    const auto probe = [&](int times) {
        for (int i = 0; i < times; ++i) {
            ++tried;
            QElapsedTimer elapsed;
            elapsed.start();
            const auto answer = Faults::offTheLoop<std::optional<Faults::Answer>>([&] {
                return Faults::exchangeHere(address, port, kCheck, kAnswerWithinMs, kProbeSource, true);
            });
            // The test is on code() but the text shows the HTTP status, so a miss can read "status
            // 200".
            if (!answer || answer->code() != 200 || elapsed.elapsed() > kAnswerWithinMs)
                missed.append(QStringLiteral("%1 after %2 ms")
                                  .arg(answer ? QStringLiteral("status %1").arg(answer->status)
                                              : QStringLiteral("none"))
                                  .arg(elapsed.elapsed()));
            slowest = std::max(slowest, elapsed.elapsed());
            QTest::qWait(100);
        }
    };
    QList<QHostAddress> sources;
    for (int i = 11; i <= 18; ++i)
        sources.append(QHostAddress(QStringLiteral("127.0.6.%1").arg(i)));
    const struct
    {
        const char* label;
        std::function<void()> run;
    } floods[] = {
        { "1000 connections that never say hello",
            [&] {
                // Local to the lambda, so the crowd is gone before the loop checks that the node
                // has recovered.
                SocketCrowd crowd;
                ASSERT_TRUE(crowd.open(address, port, sources, kHalfOpen));
                probe(10);
            } },
        { "600 clients dribbling their hello",
            [&] {
                SocketCrowd crowd;
                ASSERT_TRUE(crowd.open(address, port, sources, kSlow));
                for (int i = 0; i < kSlow; ++i)
                    crowd.send(i, kHelloStart);
                // Five drips with three checks each give 15 checks, while every client stays
                // connected and gains one byte per drip.
                for (int drip = 0; drip < 5; ++drip) {
                    for (int i = 0; i < kSlow; ++i)
                        crowd.send(i, QByteArray(1, '\x03'));
                    probe(3);
                }
            } },
        { "2000 full handshakes from 20 clients",
            [&] {
                std::atomic<int> answered { 0 };
                // Set to 20 before any thread starts; counting up from zero could end the probing
                // loop below at once.
                std::atomic<int> running { 20 };
                std::vector<std::thread> threads;
                for (int c = 0; c < 20; ++c) {
                    threads.emplace_back([&, c] {
                        // Twenty clients share eight addresses: the first four serve three clients
                        // each, the other four two.
                        const QHostAddress source = sources[c % sources.size()];
                        for (int i = 0; i < 100; ++i) {
                            const auto answer
                                = Faults::exchangeHere(address, port, kCheck, 5000, source, true);
                            if (answer && answer->status == 200)
                                ++answered;
                        }
                        --running;
                    });
                }
                // Probing stays on this thread, so its counters need no lock. The cap ends only
                // the probing; the joins still wait for every client.
                for (int rounds = 0; running > 0 && rounds < 600; ++rounds)
                    probe(1);
                for (std::thread& thread : threads)
                    thread.join();
                EXPECT_EQ(answered, 2000);
            } },
    };
    for (const auto& flood : floods) {
        SCOPED_TRACE(flood.label);
        tried = 0;
        missed.clear();
        slowest = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        flood.run();
        EXPECT_TRUE(missed.isEmpty())
            << "of " << tried << " checks, " << missed.size()
            << " got no answer within 2 s: " << qPrintable(missed.join(QStringLiteral("; ")));
        // A flood that returns early from a failed ASSERT has few or no checks, and its empty miss
        // list would otherwise look like success.
        EXPECT_GE(tried, 5);
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto check = Faults::offTheLoop<std::optional<Faults::Answer>>(
                    [&] { return Faults::exchangeHere(address, port, kCheck, 5000, kProbeSource, true); });
                return check && check->code() == 200;
            },
            10000))
            << "the node does not serve over TLS after the crowd";
        // The time printed includes the wait for recovery, not just the flood.
        std::printf("tls: %s | %d checks, slowest %lld ms | %.1f s\n", flood.label, tried, slowest,
            double(elapsed.elapsed()) / 1000);
    }
}
