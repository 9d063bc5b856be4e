#include "tests/support/testutils.h"
#include "tests/support/nodeprocess.h"

#include "app/instancename.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <memory>
#include <optional>

#include <unistd.h>

TEST(SingleInstance, SecondStartHandsOverArgumentsAndExits)
{
    QTemporaryDir dir;
    NodeProcess first(dir.path(), { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.2") });
    ASSERT_TRUE(first.waitForOutput(QStringLiteral("address: ")));

    QProcess second;
    second.start(NodeProcess::executable(),
        { QStringLiteral("--headless"), QStringLiteral("--data-dir"), dir.path(),
            QStringLiteral("--share-text"), QStringLiteral("handed-over") });
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(first.waitForOutput(QStringLiteral("handed-over")));
    EXPECT_EQ(first.state(), QProcess::Running);
    // The handed text is the running node's shared text now: a node of its
    // own that takes the newest text of its peers gets it.
    QTemporaryDir readerDir;
    NodeProcess reader(readerDir.path(),
        { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.74"), QStringLiteral("--connect"),
            QStringLiteral("127.0.0.2:51016"), QStringLiteral("--sync-share") });
    EXPECT_TRUE(reader.waitForOutput(QStringLiteral("shared text: handed-over\n")))
        << qPrintable(reader.output());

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
    const QString folder
        = !runtime.isEmpty() ? QString::fromLocal8Bit(runtime) : dir.filePath(QStringLiteral("run"));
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

namespace {
// Sets an environment variable for the processes started while it lives.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    ~ScopedEnv() { m_had ? qputenv(m_name, m_old) : qunsetenv(m_name); }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

QProcess* startSecond(const QString& dataDir, const QByteArray& runtimeDir)
{
    auto* second = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    runtimeDir.isNull() ? env.remove(QStringLiteral("XDG_RUNTIME_DIR"))
                        : env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromLocal8Bit(runtimeDir));
    second->setProcessEnvironment(env);
    second->start(NodeProcess::executable(),
        { QStringLiteral("--headless"), QStringLiteral("--data-dir"), dataDir, QStringLiteral("--interfaces"),
            QStringLiteral("lo=127.0.0.3"), QStringLiteral("--share-text"), QStringLiteral("second start") });
    return second;
}
}

// Another local user can get in the way of the hand-over channel (its
// folder made first, a runtime folder that is not ours) but can never make
// a second node run on one data folder: the data folder's lock decides.
TEST(SingleInstance, NobodyElseCanMakeASecondInstanceRunOnOneDataFolder)
{
    QTemporaryDir foreign;
    // A folder of somebody else's where the runtime folder should be.
    const bool asRoot = ::getuid() == 0;
    if (asRoot)
        ASSERT_EQ(::chown(QFile::encodeName(foreign.path()).constData(), 65534, 65534), 0);
    ASSERT_TRUE(QFile::setPermissions(foreign.path(), QFile::Permissions(0x7777)));
    QTemporaryDir privateA;
    QTemporaryDir privateB;
    for (const QString& path : { privateA.path(), privateB.path() })
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    struct Case
    {
        const char* name;
        QByteArray firstRuntime;
        QByteArray secondRuntime;
        int secondExit; // 0: handed over
    };
    const Case cases[] = {
        // The channel falls back to a folder inside the data folder.
        { "no runtime folder", QByteArray(), QByteArray(), 0 },
        { "a runtime folder not ours", foreign.path().toLocal8Bit(), foreign.path().toLocal8Bit(), 0 },
        // The two starts cannot meet: the lock refuses the second.
        { "channels apart", privateA.path().toLocal8Bit(), privateB.path().toLocal8Bit(), 2 },
        { "one with a runtime folder, one without", privateA.path().toLocal8Bit(), QByteArray(), 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        std::optional<NodeProcess> first;
        {
            ScopedEnv runtime("XDG_RUNTIME_DIR", c.firstRuntime);
            first.emplace(
                dir.path(), QStringList { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.2") });
        }
        ASSERT_TRUE(first->waitForOutput(QStringLiteral("address: ")));
        std::unique_ptr<QProcess> second(startSecond(dir.path(), c.secondRuntime));
        ASSERT_TRUE(second->waitForFinished(15000)) << "a second node runs on the same data folder";
        EXPECT_EQ(second->exitCode(), c.secondExit) << qPrintable(second->readAllStandardError());
        if (c.secondExit == 0)
            EXPECT_TRUE(first->waitForOutput(QStringLiteral("second start")));
        else
            EXPECT_FALSE(first->output().contains(QStringLiteral("second start")));
        EXPECT_EQ(first->state(), QProcess::Running);
    }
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
