#include "tests/app/transferfiles.h"
#include "tests/support/nodeprocess.h"
#include "tests/support/testutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr qint64 kFileSize = 256LL << 20;
const QString kUri = QStringLiteral("sddefault:/big.bin");

bool writeRandom(const QString& path, qint64 size, quint32 seed)
{
    return !TransferFiles::make(path, size, seed).isEmpty();
}

// Bytes the process has written with write() and sendfile(): files, and
// sockets in clear (send() over TLS is not counted).
qint64 bytesWritten(QProcess& process)
{
    return TransferFiles::procValue(process, "io", "wchar:");
}

// The hidden part files of downloads in a folder.
QStringList partsIn(const QString& folder)
{
    return QDir(folder).entryList({ QStringLiteral(".*.wharfpart") }, QDir::Files | QDir::Hidden);
}

qint64 partSize(const QString& folder)
{
    const QStringList parts = partsIn(folder);
    return parts.size() == 1 ? QFileInfo(QDir(folder).filePath(parts[0])).size() : 0;
}

struct KillCase
{
    const char* name;
    int killAtPercent;
    // The peer's file is replaced by another one while the receiver is down.
    bool changedMeanwhile;
};
}

// A download whose receiver is killed part way goes on after the restart
// from what it kept: the file arrives whole and the peer sends little more
// than the file once. A file that changed on the peer meanwhile starts over
// and says so. Nothing is left beside the file.
TEST(ResumedTransfer, DownloadGoesOnAfterTheReceiverWasKilled)
{
    const KillCase cases[] = {
        { "killed at 30 %", 30, false },
        { "killed at 90 %", 90, false },
        { "killed at 30 %, the peer's file changed", 30, true },
    };
    QTemporaryDir serverDir;
    const QString served = serverDir.path() + QStringLiteral("/file/big.bin");
    ASSERT_TRUE(QDir().mkpath(serverDir.path() + QStringLiteral("/file")));
    NodeProcess server(
        serverDir.path(), { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.121") });
    ASSERT_TRUE(server.waitForOutput(QStringLiteral("address: "))) << qPrintable(server.output());
    const QStringList clientArguments { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.122"),
        QStringLiteral("--connect"), server.lastValue(QStringLiteral("address")),
        QStringLiteral("--download"), kUri };
    quint32 seed = 1;
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeRandom(served, kFileSize, seed++));
        QTemporaryDir clientDir;
        const QString folder = clientDir.path() + QStringLiteral("/file/");
        // Counted where the bytes land: a pinned peer sends over TLS with
        // send(), which the sender's I/O counters do not see.
        qint64 receivedBefore = 0;
        {
            NodeProcess first(clientDir.path(), clientArguments);
            ASSERT_TRUE(
                waitUntil([&] { return partSize(folder) >= kFileSize * c.killAtPercent / 100; }, 60000))
                << qPrintable(first.output());
            receivedBefore = bytesWritten(first.process());
            ASSERT_GT(receivedBefore, 0);
            first.kill();
        }
        const qint64 kept = partSize(folder);
        ASSERT_LT(kept, kFileSize) << "killed before it ended";
        if (c.changedMeanwhile)
            ASSERT_TRUE(writeRandom(served, kFileSize, seed++));

        NodeProcess second(clientDir.path(), clientArguments);
        ASSERT_TRUE(second.waitForOutput(QStringLiteral("download %1: ").arg(kUri), 120000))
            << qPrintable(second.output());
        EXPECT_TRUE(second.output().contains(QStringLiteral("download %1: done").arg(kUri)))
            << qPrintable(second.output());
        EXPECT_EQ(second.output().contains(QStringLiteral("started over")), c.changedMeanwhile)
            << qPrintable(second.output());
        EXPECT_TRUE(
            TransferFiles::hashOf(folder + QStringLiteral("big.bin")) == TransferFiles::hashOf(served))
            << "not the peer's file";
        EXPECT_EQ(partsIn(folder), QStringList()) << "nothing is left beside the file";
        EXPECT_EQ(
            QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("big.bin") });

        const qint64 receivedAfterRestart = bytesWritten(second.process());
        if (c.changedMeanwhile) {
            EXPECT_GE(receivedAfterRestart, kFileSize) << "another version is sent whole";
        } else {
            const qint64 receivedInAll = receivedBefore + receivedAfterRestart;
            EXPECT_LT(receivedInAll, kFileSize * 11 / 10)
                << "received " << receivedInAll << " of " << kFileSize;
            EXPECT_LT(receivedAfterRestart, kFileSize - kept + kFileSize / 20)
                << "only the rest travels again";
        }
    }
}

namespace {
// The partial file the receiver keeps of an upload; 0 while there is none.
qint64 incomingSize(const QString& dataDir)
{
    const QDir folder(dataDir + QStringLiteral("/incoming"));
    const QStringList partial = folder.entryList({ QStringLiteral(".*.upload") }, QDir::Files | QDir::Hidden);
    return partial.size() == 1 ? QFileInfo(folder.filePath(partial[0])).size() : 0;
}
}

// An upload whose sender is killed part way goes on after the restart from
// what the receiver kept: the file lands whole, the receiver takes in little
// more than the file once (counted as what it wrote; sends to a socket do
// not show in the sender's counters), and nothing is left at the receiver.
// A file changed meanwhile goes whole.
TEST(ResumedTransfer, UploadGoesOnAfterTheSenderWasKilled)
{
    const KillCase cases[] = {
        { "killed at 30 %", 30, false },
        { "killed at 90 %", 90, false },
        { "killed at 30 %, the file changed", 30, true },
    };
    QTemporaryDir serverDir, sources;
    const QString landed = serverDir.path() + QStringLiteral("/file/up.bin");
    NodeProcess server(
        serverDir.path(), { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.123") });
    ASSERT_TRUE(server.waitForOutput(QStringLiteral("address: "))) << qPrintable(server.output());
    quint32 seed = 11;
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(landed);
        const QString source = sources.path() + QStringLiteral("/up.bin");
        ASSERT_TRUE(writeRandom(source, kFileSize, seed++));
        const QStringList clientArguments { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.124"),
            QStringLiteral("--connect"), server.lastValue(QStringLiteral("address")),
            QStringLiteral("--upload"), source + QStringLiteral("=sddefault:"), QStringLiteral("--replace") };
        QTemporaryDir clientDir;
        // The receiver writes every byte it takes in to its partial file.
        const qint64 storedBefore = bytesWritten(server.process());
        {
            NodeProcess first(clientDir.path(), clientArguments);
            ASSERT_TRUE(waitUntil(
                [&] { return incomingSize(serverDir.path()) >= kFileSize * c.killAtPercent / 100; }, 60000))
                << qPrintable(first.output());
            first.kill();
        }
        // What the killed sender had sent still reaches the receiver.
        qint64 kept = 0;
        waitUntil([&] {
            const qint64 now = incomingSize(serverDir.path());
            const bool settled = now == kept;
            kept = now;
            return settled;
        });
        ASSERT_GT(kept, 0);
        ASSERT_LT(kept, kFileSize) << "killed before it ended";
        if (c.changedMeanwhile)
            ASSERT_TRUE(writeRandom(source, kFileSize, seed++));

        NodeProcess second(clientDir.path(), clientArguments);
        ASSERT_TRUE(second.waitForOutput(QStringLiteral("upload %1: ").arg(source), 120000))
            << qPrintable(second.output());
        EXPECT_TRUE(second.output().contains(QStringLiteral("upload %1: done").arg(source)))
            << qPrintable(second.output());
        EXPECT_TRUE(TransferFiles::hashOf(landed) == TransferFiles::hashOf(source))
            << "not the sender's file";
        EXPECT_EQ(QDir(serverDir.path() + QStringLiteral("/incoming"))
                      .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList())
            << "nothing is left at the receiver";
        EXPECT_EQ(QDir(serverDir.path() + QStringLiteral("/file")).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("up.bin") });
        const qint64 stored = bytesWritten(server.process()) - storedBefore;
        if (c.changedMeanwhile)
            EXPECT_GE(stored, kept + kFileSize) << "another version is sent whole";
        else
            EXPECT_LT(stored, kFileSize * 11 / 10) << "stored " << stored << " of " << kFileSize;
    }
}
