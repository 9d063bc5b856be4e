#include "tests/support/testutils.h"
#include "tests/support/nodeprocess.h"

#include "app/instancename.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <unistd.h>

TEST(SingleInstance, SecondStartHandsOverArgumentsAndExits)
{
    QTemporaryDir dir;
    NodeProcess first(dir.path(), { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.2") });
    ASSERT_TRUE(first.waitForOutput(QStringLiteral("address: ")));

    QProcess second;
    second.start(NodeProcess::executable(), { QStringLiteral("--headless"), QStringLiteral("--data-dir"), dir.path(),
                                              QStringLiteral("--share-text"), QStringLiteral("handed-over") });
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(first.waitForOutput(QStringLiteral("handed-over")));
    EXPECT_EQ(first.state(), QProcess::Running);

    // A file named relative to the second start's folder reaches the first
    // as an absolute path.
    QTemporaryDir elsewhere;
    QProcess withFile;
    withFile.setWorkingDirectory(elsewhere.path());
    withFile.start(NodeProcess::executable(),
        { QStringLiteral("--data-dir"), dir.path(), QStringLiteral("photo 1.jpg") });
    ASSERT_TRUE(withFile.waitForFinished(10000));
    EXPECT_EQ(withFile.exitCode(), 0);
    EXPECT_TRUE(first.waitForOutput(QStringLiteral("arguments from another start: --data-dir ") + dir.path()
        + QLatin1Char(' ') + QDir(elsewhere.path()).absoluteFilePath(QStringLiteral("photo 1.jpg"))))
        << qPrintable(first.output());

    // A node with another data folder is an instance of its own.
    QTemporaryDir otherDir;
    NodeProcess other(otherDir.path(), { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.3") });
    EXPECT_TRUE(other.waitForOutput(QStringLiteral("address: ")));
}

// With a window: the second start brings it to the front; a termination
// signal ends the program through its orderly shutdown.
TEST(SingleInstance, SecondStartBringsTheWindowForwardAndTermEndsCleanly)
{
    QTemporaryDir dir;
    NodeProcess first(dir.path(), { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.2") },
                      NodeProcess::Mode::Desktop);
    ASSERT_TRUE(first.waitForLog(QStringLiteral("main window painted")));
    ASSERT_TRUE(first.waitForOutput(QStringLiteral("address: ")));

    QProcess second;
    second.start(NodeProcess::executable(), { QStringLiteral("--data-dir"), dir.path() });
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(first.waitForLog(QStringLiteral("window brought to the front")));

    first.process().terminate();
    ASSERT_TRUE(first.process().waitForFinished(10000));
    EXPECT_EQ(first.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process().exitCode(), 0);
    EXPECT_TRUE(first.waitForLog(QStringLiteral("server stopped"), 1000));
}

// The socket carries whole command lines: it lives in a folder only this
// user can enter, and a password is never handed over to a running node.
TEST(SingleInstance, SocketIsPrivateAndSecretsStayWithTheStartingProcess)
{
    QTemporaryDir dir;
    NodeProcess first(dir.path(), { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.2") });
    ASSERT_TRUE(first.waitForOutput(QStringLiteral("address: ")));

    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty()
        ? QString::fromLocal8Bit(runtime)
        : QDir::tempPath() + QStringLiteral("/wharfline-%1").arg(::getuid());
    const QFileInfo socket(folder + QLatin1Char('/') + singleInstanceName(dir.path()));
    ASSERT_TRUE(socket.exists()) << qPrintable(socket.filePath());
    const QFileInfo parent(folder);
    EXPECT_EQ(parent.ownerId(), ::getuid());
    EXPECT_EQ(parent.permissions()
            & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                | QFile::ExeOther),
        QFile::Permissions());
    // Nothing is left where anyone could listen first.
    EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + QLatin1Char('/') + singleInstanceName(dir.path())));

    for (const QStringList& secret :
        { QStringList { QStringLiteral("--node-password"), QStringLiteral("s3cret") },
            QStringList { QStringLiteral("--connect"), QStringLiteral("vwncbmk=s3cret") } }) {
        QProcess second;
        second.start(NodeProcess::executable(),
            QStringList { QStringLiteral("--headless"), QStringLiteral("--data-dir"), dir.path() } + secret);
        ASSERT_TRUE(second.waitForFinished(10000));
        EXPECT_EQ(second.exitCode(), 2) << qPrintable(secret.join(' '));
        EXPECT_TRUE(
            QString::fromLocal8Bit(second.readAllStandardError()).contains(QStringLiteral("already runs")));
    }
    QTest::qWait(200);
    EXPECT_FALSE(first.output().contains(QStringLiteral("s3cret")));
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST(SingleInstance, HelpPrintsUsageAndExitsZero)
{
    QProcess help;
    help.start(NodeProcess::executable(), { QStringLiteral("--help") });
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(
        QString::fromLocal8Bit(help.readAllStandardOutput()).startsWith(QStringLiteral("usage: quaymover")));
}
