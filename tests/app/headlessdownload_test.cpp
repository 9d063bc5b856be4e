#include "tests/support/nodeprocess.h"
#include "tests/support/testutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
bool put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}
}

// A download into a folder that already holds the name keeps that file and
// takes a free name beside it, unless the script asks to replace it.
TEST(HeadlessDownload, AnExistingFileStaysUnlessReplaceIsAsked)
{
    QTemporaryDir serverDir;
    ASSERT_TRUE(put(serverDir.path() + QStringLiteral("/file/a.txt"), "from the peer"));
    NodeProcess server(
        serverDir.path(), { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.111") });
    ASSERT_TRUE(server.waitForOutput(QStringLiteral("address: "))) << qPrintable(server.output());
    const struct
    {
        const char* name;
        QStringList extra;
        QByteArray kept; // a.txt afterwards
        QByteArray beside; // a_1.txt afterwards
    } cases[] = {
        { "keep both", {}, "already here", "from the peer" },
        { "replace", { QStringLiteral("--replace") }, "from the peer", "(missing)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir clientDir;
        const QString folder = clientDir.path() + QStringLiteral("/file/");
        ASSERT_TRUE(put(folder + QStringLiteral("a.txt"), "already here"));
        NodeProcess client(clientDir.path(),
            QStringList { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.112"),
                QStringLiteral("--connect"), server.lastValue(QStringLiteral("address")),
                QStringLiteral("--download"), QStringLiteral("sddefault:/a.txt") }
                + c.extra);
        ASSERT_TRUE(client.waitForOutput(QStringLiteral("download sddefault:/a.txt: done"), 30000))
            << qPrintable(client.output());
        EXPECT_EQ(read(folder + QStringLiteral("a.txt")), c.kept);
        EXPECT_EQ(read(folder + QStringLiteral("a_1.txt")), c.beside);
    }
}
