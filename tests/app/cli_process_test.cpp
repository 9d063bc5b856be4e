/*
 * Runs the program's commands as processes of their own and checks exit code, both output streams
 * and the files they leave. The fixture keeps peers B and C running and owns a data folder for A,
 * which run() passes to each command. With startA() the commands find a running instance on that
 * folder; without it, or once A is killed, a command brings up a node of its own. The first test
 * compares the two ways, and the others cover who may use the channel to the instance and what an
 * interrupted command leaves running.
 */
#include "tests/support/nodeprocess.h"
#include "tests/support/testutils.h"

#include "app/instancename.h"
#include "core/jsonutils.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSysInfo>

#include <nlohmann/json.hpp>

#include <csignal>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
struct CliResult
{
    // Stays -1 when the command did not start, ran out of time or was ended by a signal, so it
    // never equals an exit code that a test expects.
    int exit = -1;
    QString out;
    QString err;
};

// One command of the program, as a script runs it: no terminal, output
// captured apart.
CliResult cli(const QStringList& arguments, const QByteArray& input = {}, const QString& folder = {})
{
    QProcess process;
    // Kept apart so that tests can parse standard output as JSON and check that failures write to
    // standard error alone.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(NodeProcess::executable(), arguments);
    if (!process.waitForStarted(5000))
        return {};
    // Closing the channel after the input gives the command its end of file; without it, "clip -"
    // would wait for more text until the time limit.
    process.write(input);
    process.closeWriteChannel();
    // A node of its own waits up to a sync period for its peers.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    // exitCode() means nothing after a crash, hence the look at exitStatus() first.
    return CliResult { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError()) };
}

nlohmann::ordered_json parsed(const QString& text)
{
    return JsonUtils::parse(text.toStdString());
}

std::string trace(const CliResult& r)
{
    return "exit " + std::to_string(r.exit) + "\nout: " + r.out.toStdString()
        + "\nerr: " + r.err.toStdString();
}

// Two peers, B (open) and C (with a password), and A, the node whose data
// folder the commands use, at 127.0.0.130 whether it runs or not.
class CliProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Files under "file" in a node's data folder are what its space "sddefault" serves, so
        // this one is sddefault/a.txt to the commands.
        ASSERT_TRUE(putFile(m_bDir.path() + QStringLiteral("/file/a.txt"), "peer file a"));
        ASSERT_TRUE(putFile(m_bDir.path() + QStringLiteral("/file/dir/x.txt"), "x"));
        ASSERT_TRUE(putFile(m_bDir.path() + QStringLiteral("/file/dir/sub/y.txt"), "yy"));
        m_b = std::make_unique<NodeProcess>(m_bDir.path(),
            QStringList { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.131"),
                QStringLiteral("--share-text"), QStringLiteral("text of b") });
        m_c = std::make_unique<NodeProcess>(m_cDir.path(),
            QStringList { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.132"),
                QStringLiteral("--node-password"), QStringLiteral("pc") });
        // lastValue() reads the output gathered so far, so the wait for the address line has to
        // come before the ids are taken.
        ASSERT_TRUE(m_b->waitForOutput(QStringLiteral("address: "))) << qPrintable(m_b->output());
        ASSERT_TRUE(m_c->waitForOutput(QStringLiteral("address: "))) << qPrintable(m_c->output());
        m_bId = m_b->lastValue(QStringLiteral("node id"));
        m_cId = m_c->lastValue(QStringLiteral("node id"));
    }

    // Not part of SetUp(), because a test decides for itself whether an instance runs.
    void startA()
    {
        m_a = std::make_unique<NodeProcess>(m_aDir.path(), kAInterfaces);
        ASSERT_TRUE(m_a->waitForOutput(QStringLiteral("address: "))) << qPrintable(m_a->output());
    }

    // The program's options go after the command's words, which the parser allows. Arguments must
    // not contain "--", since everything after it would belong to the command, the data folder
    // included.
    CliResult run(QStringList arguments, const QByteArray& input = {}, const QString& folder = {})
    {
        return cli(arguments << QStringLiteral("--data-dir") << m_aDir.path() << kAInterfaces, input, folder);
    }

    // Shared by the running instance and the commands, so that A has the same address either way.
    const QStringList kAInterfaces { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.130") };
    // Declared before the processes: members are destroyed in reverse order, so the nodes go
    // before the folders they work in.
    QTemporaryDir m_aDir, m_bDir, m_cDir, m_work;
    std::unique_ptr<NodeProcess> m_a, m_b, m_c;
    QString m_bId, m_cId;
};
}

TEST_F(CliProcess, CommandsGiveTheSameResultsWithAndWithoutARunningInstance)
{
    startA();
    // Passwords come from a file or standard input only.
    EXPECT_EQ(run({ QStringLiteral("connect"), QStringLiteral("127.0.0.131") }).exit, 0);
    const CliResult wrong = run({ QStringLiteral("connect"), QStringLiteral("127.0.0.132:51016"),
                                    QStringLiteral("--password-stdin") },
        "wrong\n");
    // A refused password has a code of its own, 4, apart from the 3 for an unknown or offline
    // device.
    EXPECT_EQ(wrong.exit, 4) << trace(wrong);
    EXPECT_TRUE(wrong.out.isEmpty());
    // C's password is "pc", so the newline in the file must not count as part of it. The relative
    // name "pw" resolves in the folder the command runs in, not in that of the instance.
    ASSERT_TRUE(putFile(m_work.path() + QStringLiteral("/pw"), "pc\n"));
    const CliResult right = run({ QStringLiteral("connect"), QStringLiteral("127.0.0.132:51016"),
                                    QStringLiteral("--password-file"), QStringLiteral("pw") },
        {}, m_work.path());
    ASSERT_EQ(right.exit, 0) << trace(right);
    EXPECT_TRUE(right.out.contains(m_cId)) << trace(right);

    // Filled in the round with the instance and compared in the round without it, under the keys
    // "ls" and "ls-json".
    std::map<std::string, QString> firstOutputs;
    // The instance has to come first: the second round kills A and nothing starts it again. The
    // second round depends on the connections made above being remembered in A's data folder.
    for (const bool instance : { true, false }) {
        SCOPED_TRACE(instance ? "running instance" : "node of its own");
        if (!instance) {
            m_a->kill();
            // Peers push to the address where they knew it; a node of its
            // own comes up there again.
        }
        const CliResult devices = run({ QStringLiteral("devices"), QStringLiteral("--json") });
        ASSERT_EQ(devices.exit, 0) << trace(devices);
        const auto list = parsed(devices.out);
        ASSERT_TRUE(list.is_object()) << trace(devices);
        // Collected in a set, because the order of the devices does not matter; the comparison
        // still demands exactly B and C.
        std::set<std::string> online;
        for (const auto& device : list["devices"]) {
            if (device["online"].get<bool>())
                online.insert(device["id"].get<std::string>());
        }
        EXPECT_EQ(online, (std::set<std::string> { m_bId.toStdString(), m_cId.toStdString() }))
            << trace(devices);
        const CliResult text = run({ QStringLiteral("devices") });
        EXPECT_EQ(text.exit, 0);
        EXPECT_TRUE(text.out.contains(m_bId + QStringLiteral("  "))) << trace(text);
        EXPECT_TRUE(text.err.isEmpty()) << trace(text);

        // Listing: the spaces, then a folder; by id prefix and by address.
        const CliResult spaces
            = run({ QStringLiteral("ls"), m_bId.left(8) + QLatin1Char(':'), QStringLiteral("--json") });
        ASSERT_EQ(spaces.exit, 0) << trace(spaces);
        EXPECT_EQ(parsed(spaces.out)["spaces"][0]["id"], "sddefault") << trace(spaces);
        // Here the device is given as address and port, so the last colon is the one that parts it
        // from the space and path.
        const CliResult folder = run({ QStringLiteral("ls"),
            QStringLiteral("127.0.0.131:51016:sddefault/dir"), QStringLiteral("--json") });
        ASSERT_EQ(folder.exit, 0) << trace(folder);
        std::set<std::string> entries;
        const auto listing = parsed(folder.out);
        for (const auto& entry : listing["entries"])
            entries.insert(entry["name"].get<std::string>() + ":" + entry["kind"].get<std::string>());
        EXPECT_EQ(entries, (std::set<std::string> { "sub:folder", "x.txt:file" })) << trace(folder);
        const CliResult plain = run({ QStringLiteral("ls"), m_bId + QStringLiteral(":sddefault/dir") });
        EXPECT_TRUE(plain.out.contains(QStringLiteral("sub/"))) << trace(plain);
        for (const char* name : { "ls-json", "ls" }) {
            const QString& out = QLatin1String(name) == QLatin1String("ls") ? plain.out : folder.out;
            if (instance)
                firstOutputs[name] = out;
            else
                EXPECT_EQ(out, firstOutputs[name]) << name;
        }

        // A file twice (the second keeps the first), then a folder.
        QTemporaryDir into;
        // The target folder is new in each round, so both rounds begin with a free a.txt and the
        // second get has to choose a_1.txt.
        const QString source = m_bId + QStringLiteral(":sddefault/a.txt");
        for (int i = 0; i < 2; ++i) {
            const CliResult got = run({ QStringLiteral("get"), source, into.path() });
            ASSERT_EQ(got.exit, 0) << trace(got);
        }
        EXPECT_EQ(fileBytes(into.path() + QStringLiteral("/a.txt")), "peer file a");
        EXPECT_EQ(fileBytes(into.path() + QStringLiteral("/a_1.txt")), "peer file a");
        const CliResult tree = run(
            { QStringLiteral("get"), m_bId + QStringLiteral(":sddefault/dir"), QStringLiteral("--json") }, {},
            into.path());
        ASSERT_EQ(tree.exit, 0) << trace(tree);
        // With --json, get prints one object per line as it goes on; the last line carries the
        // outcome, and the whole output is not a single JSON document.
        const auto done = parsed(tree.out.trimmed().split(QLatin1Char('\n')).last());
        EXPECT_EQ(done["event"], "done") << trace(tree);
        EXPECT_EQ(fileBytes(into.path() + QStringLiteral("/dir/sub/y.txt")), "yy");

        // A folder and a file the other way, into a named space (not into
        // the folder listed above, whose listing must stay the same).
        const QString label = instance ? QStringLiteral("one") : QStringLiteral("two");
        // The folder name differs per round, up-one and then up-two, so the file found at B below
        // must come from this round's send.
        ASSERT_TRUE(putFile(m_work.path() + QStringLiteral("/up-") + label + QStringLiteral("/z.txt"), "zz"));
        const CliResult sent
            = run({ QStringLiteral("send"), QStringLiteral("up-") + label, QStringLiteral("pw"),
                      QStringLiteral("--to"), QStringLiteral("127.0.0.131:sddefault") },
                {}, m_work.path());
        ASSERT_EQ(sent.exit, 0) << trace(sent);
        EXPECT_EQ(
            fileBytes(m_bDir.path() + QStringLiteral("/file/up-") + label + QStringLiteral("/z.txt")), "zz");
        EXPECT_EQ(fileBytes(m_bDir.path() + QStringLiteral("/file/pw")), "pc\n");

        // The shared text: set from standard input, read back as the group's newest.
        if (instance) {
            // Only in the first round is B's text still the newest; after that the texts set below
            // have taken its place. The command adds the newline.
            const CliResult fetched = run({ QStringLiteral("clip") });
            EXPECT_EQ(fetched.out, QStringLiteral("text of b\n")) << trace(fetched);
        }
        // Has an inner newline but none at the end, and must come back unchanged. The label makes
        // the text differ between rounds, so an old value cannot pass. Without an instance, the
        // process that set the text has ended before the next one reads it.
        const QByteArray typed = "piped " + label.toUtf8() + "\nsecond line";
        EXPECT_EQ(run({ QStringLiteral("clip"), QStringLiteral("-") }, typed).exit, 0);
        const CliResult clip = run({ QStringLiteral("clip"), QStringLiteral("--json") });
        EXPECT_EQ(parsed(clip.out)["text"], typed.toStdString()) << trace(clip);

        const CliResult status = run({ QStringLiteral("status"), QStringLiteral("--json") });
        ASSERT_EQ(status.exit, 0) << trace(status);
        // The command's own node reports the same address as the instance did.
        EXPECT_EQ(parsed(status.out)["address"], "127.0.0.130:51016") << trace(status);

        // Exit codes: unknown, ambiguous (both peers bear the host's name),
        // usage.
        const struct
        {
            QStringList arguments;
            int exit;
        } failures[] = {
            { { QStringLiteral("ls"), QStringLiteral("Nobody Here:") }, 3 },
            { { QStringLiteral("ls"), QSysInfo::machineHostName() + QLatin1Char(':') }, 2 },
            { { QStringLiteral("get"), m_bId + QStringLiteral(":sddefault/missing.txt"), m_work.path() }, 1 },
            { { QStringLiteral("send"), QStringLiteral("pw") }, 2 },
            { { QStringLiteral("ls") }, 2 },
        };
        // The missing file gives 1, since its device was found and only the request failed. The
        // two usage cases are a send without --to and an ls without a device.
        for (const auto& f : failures) {
            SCOPED_TRACE(f.arguments.join(QLatin1Char(' ')).toStdString());
            const CliResult failed = run(f.arguments);
            EXPECT_EQ(failed.exit, f.exit) << trace(failed);
            EXPECT_TRUE(failed.out.isEmpty()) << trace(failed);
            EXPECT_FALSE(failed.err.isEmpty());
        }
    }
    // An offline device: C stops; a node of its own hears of it from B.
    m_c->kill();
    // A was killed in the second round above, so this command runs as its own node. The full id is
    // known, yet the code is the same 3 as for a name that matches nothing.
    const CliResult offline = run({ QStringLiteral("ls"), m_cId + QLatin1Char(':') });
    EXPECT_EQ(offline.exit, 3) << trace(offline);
}

// The channel carries whole commands, passwords included: another local
// user is turned away even where the socket's rights would let it in.
TEST_F(CliProcess, AnotherUserCannotUseTheChannel)
{
    // Only root may switch the child to another user id.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as nobody";
    startA();
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        GTEST_SKIP() << "the channel sits in XDG_RUNTIME_DIR; this check opens the data folder's";
    // The socket is named after the data folder, so the same function that names the instance
    // leads to it.
    const QString socketPath = m_aDir.path() + QStringLiteral("/run/") + singleInstanceName(m_aDir.path());
    ASSERT_TRUE(QFile::exists(socketPath));
    // Open the way to the socket, so that only the credentials check stops nobody.
    for (const QString& path : { m_aDir.path(), m_aDir.path() + QStringLiteral("/run"), socketPath })
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    // Encoded before the fork because it allocates memory: in the child, a lock held by another
    // thread at the time of the fork would never be released.
    const QByteArray path = QFile::encodeName(socketPath);
    const pid_t child = ::fork();
    // The child leaves through _exit() on every path, so it never runs the fixture's destructors,
    // which belong to the parent. The group is changed before the user, because after setuid() it
    // would no longer have the right to do so.
    if (child == 0) {
        // Only plain system calls after fork.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and at most size minus one bytes are copied, so the path stays
        // terminated.
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        // With the rights opened above, connecting should work. A failure gets its own code
        // because it would say nothing about the credentials check.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(11);
        // The newline ends the request; sizeof minus one leaves out the terminating zero.
        const char request[] = "{\"command\":{\"command\":\"status\",\"arguments\":[]}}\n";
        if (::write(fd, request, sizeof request - 1) < 0)
            ::_exit(0); // turned away already
        char answer[256];
        // If the program neither answers nor closes, the alarm's signal ends the child after 10
        // seconds. WIFEXITED is then false and the test fails within its 15 second wait instead of
        // hanging.
        alarm(10);
        // End of file or an error counts as turned away; a single byte of answer gives 12.
        const ssize_t got = ::read(fd, answer, sizeof answer);
        ::_exit(got > 0 ? 12 : 0);
    }
    int status = 0;
    // WNOHANG keeps each check from blocking, so the time limit holds. The call that returns the
    // child's id also fills status.
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 15000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no nobody, 11: could not connect, 12: got an answer";
    // Closed again, as the program wants its folders; the owner still gets its answer.
    for (const QString& path : { m_aDir.path(), m_aDir.path() + QStringLiteral("/run") })
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0700), 0);
    const CliResult owner = run({ QStringLiteral("status") });
    EXPECT_EQ(owner.exit, 0) << trace(owner);
}

// A command whose process ends (Ctrl+C in its terminal) stops what it
// started in the running instance.
TEST_F(CliProcess, AnInterruptedCommandStopsItsTransferInTheInstance)
{
    // Sparse: large enough to be running when the command is stopped.
    QFile big(m_bDir.path() + QStringLiteral("/file/big.bin"));
    // 4 GiB; the cast comes before the shift, which would overflow a plain int.
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(qint64(4) << 30));
    big.close();
    startA();
    ASSERT_EQ(run({ QStringLiteral("connect"), QStringLiteral("127.0.0.131") }).exit, 0);
    QProcess get;
    // Started directly and not through run(), which would return only after the command had ended.
    get.start(NodeProcess::executable(),
        QStringList { QStringLiteral("get"), m_bId + QStringLiteral(":sddefault/big.bin"), m_work.path(),
            QStringLiteral("--data-dir"), m_aDir.path() });
    // Each poll is a status command of its own, so the count comes from the instance and still
    // works once get is gone.
    const auto running = [&] {
        const auto status = parsed(run({ QStringLiteral("status"), QStringLiteral("--json") }).out);
        return status.is_object() ? status["transfers"].size() : size_t(0);
    };
    // The transfer must be listed before the interrupt; otherwise the zero awaited at the end
    // could just mean that it had never begun.
    ASSERT_TRUE(waitUntil([&] { return running() == 1; }, 15000));
    ::kill(pid_t(get.processId()), SIGINT);
    ASSERT_TRUE(get.waitForFinished(5000));
    // Accepts both ways to end: a handled signal with a non-zero code, or death by the signal,
    // where exitStatus() is CrashExit and adds 1. Only a normal exit with code 0 gives a sum of 0.
    EXPECT_NE(get.exitCode() + int(get.exitStatus()), 0);
    EXPECT_TRUE(waitUntil([&] { return running() == 0; }, 5000));
}
