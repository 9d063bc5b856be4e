/*
 * Runs two node processes on loopback, one serving a folder and one started with a download and an
 * upload on its command line, then compares the files on disk on both sides. The server lives
 * through both cases, while the client and its directory are made anew for each. The files are
 * therefore put back to known contents before a client starts.
 */
#include "tests/support/nodeprocess.h"
#include "tests/support/testutils.h"

#include <QFile>

// A download or an upload into a folder that already holds the name keeps
// that file and takes a free name beside it, unless the script asks to
// replace it.
TEST(HeadlessDownload, AnExistingFileStaysUnlessReplaceIsAsked)
{
    QTemporaryDir serverDir;
    const QString serverFolder = serverDir.path() + QStringLiteral("/file/");
    ASSERT_TRUE(putFile(serverFolder + QStringLiteral("a.txt"), "from the peer"));
    ASSERT_TRUE(putFile(serverFolder + QStringLiteral("b.txt"), "the peer's b"));
    NodeProcess server(
        serverDir.path(), { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.111") });
    ASSERT_TRUE(server.waitForOutput(QStringLiteral("address: "))) << qPrintable(server.output());
    // Where no file should exist, the expected bytes are the text "(missing)", compared with what
    // fileBytes gives for that path.
    const struct
    {
        const char* name;
        QStringList extra;
        QByteArray kept; // a.txt afterwards
        QByteArray beside; // a_1.txt afterwards
        QByteArray peerKept; // the peer's b.txt afterwards
        QByteArray peerBeside; // the peer's b_1.txt afterwards
    } cases[] = {
        { "keep both", {}, "already here", "from the peer", "the peer's b", "sent b" },
        { "replace", { QStringLiteral("--replace") }, "from the peer", "(missing)", "sent b", "(missing)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir clientDir;
        const QString folder = clientDir.path() + QStringLiteral("/file/");
        ASSERT_TRUE(putFile(folder + QStringLiteral("a.txt"), "already here"));
        const QString sent = clientDir.path() + QStringLiteral("/out/b.txt");
        ASSERT_TRUE(putFile(sent, "sent b"));
        // Undoes the previous case on the shared server: "keep both" leaves "sent b" in b_1.txt,
        // and "replace" expects that file to be missing.
        ASSERT_TRUE(putFile(serverFolder + QStringLiteral("b.txt"), "the peer's b"));
        QFile::remove(serverFolder + QStringLiteral("b_1.txt"));
        NodeProcess client(clientDir.path(),
            QStringList { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.112"),
                QStringLiteral("--connect"), server.lastValue(QStringLiteral("address")),
                QStringLiteral("--download"), QStringLiteral("sddefault:/a.txt"), QStringLiteral("--upload"),
                sent + QStringLiteral("=sddefault:") }
                + c.extra);
        // Only the upload's line is waited for. The download's line must already be in the output
        // by then, as it is checked once without a wait.
        ASSERT_TRUE(client.waitForOutput(QStringLiteral("upload %1: done").arg(sent), 30000))
            << qPrintable(client.output());
        EXPECT_TRUE(client.output().contains(QStringLiteral("download sddefault:/a.txt: done")));
        EXPECT_EQ(fileBytes(folder + QStringLiteral("a.txt")), c.kept);
        EXPECT_EQ(fileBytes(folder + QStringLiteral("a_1.txt")), c.beside);
        EXPECT_EQ(fileBytes(serverFolder + QStringLiteral("b.txt")), c.peerKept);
        EXPECT_EQ(fileBytes(serverFolder + QStringLiteral("b_1.txt")), c.peerBeside);
    }
}
