#include "tests/faults/faultsupport.h"
#include "tests/support/testutils.h"

#include <QDir>

#include <cstdio>

namespace {
constexpr int kSize = 4 * 1024 * 1024;
const QByteArray kCheck = "GET /check HTTP/1.1\r\nHost: n\r\n\r\n";
}

// A peer's connection broken at every tenth of a transfer, both ways: an
// upload whose sender stops, a download whose receiver goes away. The
// node's file keeps its old content, no upload is reported received, nothing
// is left behind, and the same transfer tried again succeeds.
TEST(BrokenConnections, EveryTenthOfATransferBothWays)
{
    QTemporaryDir dir;
    const QString files = dir.path() + QStringLiteral("/file");
    const QString target = files + QStringLiteral("/target.bin");
    ASSERT_TRUE(QDir().mkpath(files));
    const QByteArray old = Faults::versionContent(0, 0, kSize);
    ASSERT_TRUE(Faults::writeFile(target, old));
    const QHostAddress address(QStringLiteral("127.0.0.160"));
    NodeProcess node(dir.path(), Faults::nodeArguments(address.toString()));
    ASSERT_TRUE(node.waitForOutput(QStringLiteral("address: "))) << qPrintable(node.output());
    const quint16 port = Faults::portOf(node);

    int tried = 0;
    int survived = 0;
    qint64 bytesLost = 0;
    int version = 0;
    for (const bool upload : { true, false }) {
        for (int tenth = 0; tenth < 10; ++tenth) {
            SCOPED_TRACE(QStringLiteral("%1 broken at %2 %")
                             .arg(upload ? "upload" : "download")
                             .arg(tenth * 10)
                             .toStdString());
            const int failuresBefore = Faults::failureCount();
            ++tried;
            ++version;
            auto receivedLines = [&] { return node.output().count(QStringLiteral("received: ")); };
            const qsizetype receivedBefore = receivedLines();
            const QByteArray fresh = Faults::versionContent(0, version, kSize);
            // Half the uploads name their folder after the file, so that the
            // file waits in the staging folder when the connection breaks.
            const QByteArray request = upload
                ? Faults::uploadRequest("sddefault:", "target.bin", fresh, tenth % 2 == 1)
                : Faults::downloadRequest("sddefault:/target.bin");
            {
                Faults::BlockingClient client;
                ASSERT_TRUE(client.connectTo(address, port));
                if (upload) {
                    const qsizetype headerSize = request.indexOf("\r\n\r\n") + 4;
                    client.send(request, headerSize + (request.size() - headerSize) * tenth / 10);
                } else {
                    ASSERT_TRUE(client.send(request));
                    if (tenth > 0) {
                        const auto part = client.read(10000, qsizetype(kSize) * tenth / 10);
                        ASSERT_TRUE(part) << "the download did not begin";
                    }
                }
                // Closed here, mid-transfer.
            }
            // The node noticed the close when it answers again.
            const auto check = Faults::exchange(address, port, kCheck);
            ASSERT_TRUE(check) << "the node stopped answering";
            EXPECT_EQ(check->code(), 200);
            EXPECT_FALSE(waitUntil([&] { return receivedLines() > receivedBefore; }, 300))
                << "a broken upload was reported received";
            const QByteArray kept = Faults::readFile(target);
            EXPECT_EQ(kept, old) << "the target changed under a broken transfer";
            if (kept != old)
                bytesLost += kSize;
            const QStringList stray = Faults::unexpectedEntries(files, { QStringLiteral("target.bin") }, {});
            EXPECT_TRUE(stray.isEmpty()) << "left behind: " << qPrintable(stray.join(QStringLiteral(", ")));

            // Tried again whole, it succeeds.
            const auto retry = Faults::exchange(address, port, request, 20000);
            ASSERT_TRUE(retry);
            if (upload) {
                EXPECT_EQ(retry->code(), 200) << retry->body.constData();
                EXPECT_EQ(Faults::readFile(target), fresh);
                EXPECT_TRUE(waitUntil([&] { return receivedLines() == receivedBefore + 1; }, 5000));
                ASSERT_TRUE(Faults::writeFile(target, old));
            } else {
                EXPECT_EQ(retry->status, 200);
                EXPECT_EQ(retry->body, old);
            }
            if (Faults::failureCount() == failuresBefore)
                ++survived;
        }
    }
    std::printf("connection broken at every 10 %% of an upload and a download | %d | %d | %lld\n", tried,
        survived, bytesLost);
    EXPECT_EQ(bytesLost, 0);
}
