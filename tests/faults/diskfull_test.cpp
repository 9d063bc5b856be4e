/*
 * Starts a node with its data folder on a small disk of its own, fills that disk and checks that
 * files already there survive writes that cannot fit. Both tests take the same path: store known
 * content, fill the disk, make the node write, compare the bytes, then free the room and show that
 * the node works again. SmallDisk mounts, fills and empties the disk; where mounting is refused,
 * the tests are skipped. Each test ends by printing the cases tried, those survived and the bytes
 * lost.
 */
#include "tests/faults/faultsupport.h"
#include "tests/support/testutils.h"

#include <QDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
// Holds the 512 KiB old file and a 3 MiB upload side by side once the fillers are gone, and is
// still quick to fill.
constexpr qint64 kDiskSize = 8 * 1024 * 1024;

// A file system of 8 MiB of its own (a tmpfs), so that filling it fills
// nothing else. Needs the right to mount; reason() says why not otherwise.
class SmallDisk
{
public:
    // A refused mount is no failure here, only a stored reason. Callers must check isMounted()
    // before fill(): without the mount, path() is an ordinary folder and the filler would go to
    // the real disk.
    SmallDisk()
    {
        const QByteArray path = QFile::encodeName(m_folder.path());
        const QByteArray options = "size=" + QByteArray::number(kDiskSize);
        if (::mount("wharfline-faults", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
            == 0)
            m_mounted = true;
        else
            m_reason = QStringLiteral("cannot mount a small tmpfs here: ")
                + QString::fromLocal8Bit(std::strerror(errno));
    }
    // Runs before m_folder is destroyed, so the mount is off the folder when the folder is
    // removed. MNT_DETACH lets this work even if something on the disk is still open.
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
    }
    bool isMounted() const { return m_mounted; }
    QString reason() const { return m_reason; }
    QString path() const { return m_folder.path(); }

    qint64 freeBytes() const
    {
        struct statvfs info;
        if (::statvfs(QFile::encodeName(m_folder.path()).constData(), &info) != 0)
            return -1;
        // f_bavail counts blocks of f_frsize bytes, so the product is in bytes.
        return qint64(info.f_bavail) * qint64(info.f_frsize);
    }
    // Writes a filler until at most `leave` bytes are free (0: until the
    // file system refuses another byte).
    bool fill(qint64 leave)
    {
        // A new number for each call keeps a second fill from truncating the first filler, and
        // tells emptyFillers() which names to remove.
        const QByteArray name = QFile::encodeName(path() + QStringLiteral("/filler%1").arg(m_fillers++));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        // With 7 MiB free and leave at 1 MiB, 6 MiB are written in 1,536 blocks. With leave at 0
        // the limit is out of reach, and the refused write below ends the loop.
        qint64 toWrite = leave > 0 ? freeBytes() - leave : std::numeric_limits<qint64>::max();
        while (toWrite > 0) {
            const ssize_t written
                = ::write(fd, block.constData(), size_t(std::min<qint64>(block.size(), toWrite)));
            if (written <= 0)
                break;
            toWrite -= written;
        }
        ::close(fd);
        // Judged by the free space measured afterwards, not by the bytes written, so a loop that
        // stopped early is reported.
        return leave > 0 ? freeBytes() <= leave : freeBytes() == 0;
    }
    void emptyFillers()
    {
        for (int i = 0; i < m_fillers; ++i)
            QFile::remove(path() + QStringLiteral("/filler%1").arg(i));
        // Numbering starts again at 0, which is fine because the old fillers have just been
        // removed.
        m_fillers = 0;
    }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
    QString m_reason;
    int m_fillers = 0;
};

const QByteArray kCheck = "GET /check HTTP/1.1\r\nHost: n\r\n\r\n";
}

// An upload larger than the free space, over an existing file, each way a
// file is received (its folder named before the file, or after it so that
// it waits in the staging folder first).
TEST(DiskFull, UploadLargerThanTheFreeSpaceFailsAndKeepsTheOldFile)
{
    // Declared before the node, so the node is gone before the disk is unmounted.
    SmallDisk disk;
    if (!disk.isMounted())
        GTEST_SKIP() << qPrintable(disk.reason());
    // A subfolder, so that the fillers in the root of the disk do not appear among the node's
    // files in the checks below.
    const QString data = disk.path() + QStringLiteral("/data");
    const QString target = data + QStringLiteral("/file/target.bin");
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/file")));
    const QByteArray old = Faults::versionContent(0, 0, 512 * 1024);
    ASSERT_TRUE(Faults::writeFile(target, old));
    const QHostAddress address(QStringLiteral("127.0.0.151"));
    NodeProcess node(data, Faults::nodeArguments(address.toString()));
    ASSERT_TRUE(node.waitForOutput(QStringLiteral("address: "))) << qPrintable(node.output());
    const quint16 port = Faults::portOf(node);
    QTest::qWait(300); // the start's own writes are done

    int tried = 0;
    int survived = 0;
    qint64 bytesLost = 0;
    for (const bool dirUriLast : { false, true }) {
        SCOPED_TRACE(dirUriLast ? "folder after the file" : "folder before the file");
        // Filled anew in each round, as the previous one ends with the fillers removed. The 1 MiB
        // left lets the node write small things, but not the 3 MiB upload.
        ASSERT_TRUE(disk.fill(1024 * 1024)) << disk.freeBytes();
        ++tried;
        const QByteArray larger = Faults::versionContent(0, 1, 3 * 1024 * 1024);
        const auto answer = Faults::exchange(
            address, port, Faults::uploadRequest("sddefault:", "target.bin", larger, dirUriLast), 20000);
        ASSERT_TRUE(answer) << "no answer to an upload on a full disk";
        // The HTTP status stays 200 even for a refused upload; the outcome is in code(), so the
        // two are checked apart.
        EXPECT_EQ(answer->status, 200);
        EXPECT_NE(answer->code(), 200)
            << "success answered for a write that cannot fit: " << answer->body.constData();
        const bool kept = Faults::readFile(target) == old;
        EXPECT_TRUE(kept) << "the old file changed under a failed upload";
        // Any change counts as the loss of the whole old file, 512 KiB.
        bytesLost += kept ? 0 : old.size();
        const QStringList stray
            = Faults::unexpectedEntries(data + QStringLiteral("/file"), { QStringLiteral("target.bin") }, {});
        EXPECT_TRUE(stray.isEmpty()) << "left behind: " << qPrintable(stray.join(QStringLiteral(", ")));
        const auto check = Faults::exchange(address, port, kCheck);
        ASSERT_TRUE(check) << "the node stopped answering";
        EXPECT_EQ(check->code(), 200);
        const auto download
            = Faults::exchange(address, port, Faults::downloadRequest("sddefault:/target.bin"));
        ASSERT_TRUE(download);
        // The old content must also be what the node serves, while the disk is still full.
        EXPECT_EQ(download->body, old);

        // With room again the same upload goes through.
        disk.emptyFillers();
        const auto retry = Faults::exchange(
            address, port, Faults::uploadRequest("sddefault:", "target.bin", larger, dirUriLast), 20000);
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->code(), 200);
        EXPECT_EQ(Faults::readFile(target), larger);
        // The successful retry replaced the target, so the old content is put back for the next
        // round.
        ASSERT_TRUE(Faults::writeFile(target, old));
        // HasFailure() covers the test from its start, so survived counts the rounds up to the
        // first failure.
        if (!HasFailure())
            ++survived;
    }
    std::printf("disk full during an upload | %d | %d | %lld\n", tried, survived, bytesLost);
}

// The node's own files, rewritten on a full disk at start (a new password
// and a new shared text), keep what they held.
TEST(DiskFull, SettingsAndSharedTextOnAFullDiskKeepTheirOldContent)
{
    SmallDisk disk;
    if (!disk.isMounted())
        GTEST_SKIP() << qPrintable(disk.reason());
    const QString data = disk.path() + QStringLiteral("/data");
    const QHostAddress address(QStringLiteral("127.0.0.152"));
    QString identity;
    {
        NodeProcess node(data,
            { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.152"),
                QStringLiteral("--node-password"), QStringLiteral("before"), QStringLiteral("--share-text"),
                QStringLiteral("text before") });
        ASSERT_TRUE(node.waitForOutput(QStringLiteral("address: "))) << qPrintable(node.output());
        identity = node.lastValue(QStringLiteral("node id"));
        // Gives the node time to write its files before the end of this scope stops it; the second
        // run uses the same folder and address.
        QTest::qWait(1200);
    }
    const QStringList ownFiles { QStringLiteral("shared_preferences.json"), QStringLiteral("sharecontent") };
    QMap<QString, QByteArray> before;
    for (const QString& name : ownFiles) {
        before[name] = Faults::readFile(data + QLatin1Char('/') + name);
        // An empty file would make the later comparison pass without proving anything.
        ASSERT_FALSE(before[name].isEmpty()) << qPrintable(name);
    }
    // Hidden entries are listed too, so that an unfinished copy left by a failed write shows up in
    // the comparison after the second run.
    const QStringList rootBefore
        = QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    // With no block free, a new copy of a file has nowhere to put its content, so the old file has
    // to stay in place.
    ASSERT_TRUE(disk.fill(0)) << disk.freeBytes();
    {
        NodeProcess node(data,
            { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.152"),
                QStringLiteral("--node-password"), QStringLiteral("after"), QStringLiteral("--share-text"),
                QStringLiteral("text after, much longer than before") });
        ASSERT_TRUE(node.waitForOutput(QStringLiteral("address: ")))
            << "no start on a full disk: " << qPrintable(node.output());
        // An unchanged id shows that the node read its stored settings and did not make up a new
        // identity.
        EXPECT_EQ(node.lastValue(QStringLiteral("node id")), identity);
        const auto check = Faults::exchange(address, Faults::portOf(node), kCheck);
        ASSERT_TRUE(check);
        EXPECT_EQ(check->code(), 200);
        QTest::qWait(1200);
    }
    int survived = 0;
    qint64 bytesLost = 0;
    for (const QString& name : ownFiles) {
        const bool kept = Faults::readFile(data + QLatin1Char('/') + name) == before[name];
        EXPECT_TRUE(kept) << qPrintable(name) << " changed on a full disk";
        survived += kept ? 1 : 0;
        bytesLost += kept ? 0 : before[name].size();
    }
    EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), rootBefore);
    // Room again: the node starts with its old identity.
    disk.emptyFillers();
    // Started without a password or text option, so nothing on the command line asks for either
    // file to be changed.
    NodeProcess again(data, { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.152") });
    ASSERT_TRUE(again.waitForOutput(QStringLiteral("address: "))) << qPrintable(again.output());
    EXPECT_EQ(again.lastValue(QStringLiteral("node id")), identity);
    // Here the cases tried are the node's own files, two in all, not rounds.
    std::printf("disk full during settings and shared text writes | %d | %d | %lld\n", int(ownFiles.size()),
        survived, bytesLost);
}
