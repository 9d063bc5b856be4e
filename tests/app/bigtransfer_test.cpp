#include "tests/app/transferfiles.h"
#include "tests/support/nodeprocess.h"
#include "tests/support/testutils.h"

#include <QFile>

namespace {
constexpr qint64 kFileSize = qint64(1) << 30;

// Peak resident memory of a running process, in KiB.
qint64 peakRssKib(QProcess& process)
{
    return TransferFiles::procValue(process, "status", "VmHWM:");
}
}

// Both directions between two real nodes: the file is streamed on both
// sides, so neither node's peak memory grows with it.
TEST(BigTransfer, GigabyteDownloadAndUploadKeepMemoryFlat)
{
    QTemporaryDir serverDir, clientDir, sources;
    const QString served = serverDir.path() + QStringLiteral("/file/big.bin");
    ASSERT_TRUE(QDir().mkpath(serverDir.path() + QStringLiteral("/file")));
    const QByteArray servedHash = TransferFiles::make(served, kFileSize, 1);
    const QString toUpload = sources.path() + QStringLiteral("/up.bin");
    const QByteArray uploadHash = TransferFiles::make(toUpload, kFileSize, 2);
    ASSERT_FALSE(servedHash.isEmpty());
    ASSERT_FALSE(uploadHash.isEmpty());

    // The address sanitizer keeps freed blocks resident in its quarantine,
    // which would hide what the nodes themselves hold; other builds ignore it.
    qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":quarantine_size_mb=4");
    NodeProcess server(serverDir.path(), { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.6"),
                                           QStringLiteral("--node-password"), QStringLiteral("pw") });
    ASSERT_TRUE(server.waitForOutput(QStringLiteral("address: "))) << qPrintable(server.output());
    const qint64 serverIdle = peakRssKib(server.process());

    NodeProcess client(clientDir.path(),
                       { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.7"), QStringLiteral("--connect"),
                         server.lastValue(QStringLiteral("address")) + QStringLiteral("=pw"),
                         QStringLiteral("--download"), QStringLiteral("sddefault:/big.bin"), QStringLiteral("--upload"),
                         toUpload + QStringLiteral("=sddefault:") });
    ASSERT_TRUE(client.waitForOutput(QStringLiteral("address: "))) << qPrintable(client.output());
    const qint64 clientIdle = peakRssKib(client.process());
    ASSERT_TRUE(client.waitForOutput(QStringLiteral("upload ") + toUpload, 240000)) << qPrintable(client.output());
    ASSERT_TRUE(server.waitForOutput(QStringLiteral("received: "), 10000)) << qPrintable(server.output());
    const qint64 serverPeak = peakRssKib(server.process());
    const qint64 clientPeak = peakRssKib(client.process());

    EXPECT_TRUE(client.output().contains(QStringLiteral("download sddefault:/big.bin: done")))
        << qPrintable(client.output());
    EXPECT_TRUE(client.output().contains(QStringLiteral("upload %1: done").arg(toUpload)));
    EXPECT_EQ(TransferFiles::hashOf(clientDir.path() + QStringLiteral("/file/big.bin")), servedHash);
    EXPECT_EQ(TransferFiles::hashOf(serverDir.path() + QStringLiteral("/file/up.bin")), uploadHash);

    // A gigabyte held anywhere would show many times over.
    std::printf("peak RSS KiB: server %lld -> %lld, client %lld -> %lld\n", serverIdle, serverPeak, clientIdle,
                clientPeak);
    ASSERT_GT(serverIdle, 0);
    ASSERT_GT(clientIdle, 0);
    EXPECT_LT(serverPeak - serverIdle, 64 * 1024);
    EXPECT_LT(clientPeak - clientIdle, 64 * 1024);
}
