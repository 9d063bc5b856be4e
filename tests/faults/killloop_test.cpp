#include "files/transferhistory.h"
#include "tests/faults/faultsupport.h"
#include "tests/support/testutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace {
constexpr int kNodeKills = 60;
constexpr int kWriterKills = 60;
constexpr int kTargetSize = 2 * 1024 * 1024;
constexpr int kTargets = 2;

quint32 seedForRun()
{
    const QByteArray fixed = qgetenv("WHARFLINE_FAULT_SEED");
    const quint32 seed = fixed.isEmpty() ? QRandomGenerator::system()->generate() : fixed.toUInt();
    std::printf("kill loop seed: %u (WHARFLINE_FAULT_SEED=%u repeats it)\n", seed, seed);
    return seed;
}

void killHard(QProcess& process)
{
    if (process.state() != QProcess::NotRunning)
        ::kill(pid_t(process.processId()), SIGKILL);
    process.waitForFinished(5000);
}

// Peers' requests while the node runs: uploads over two files (the folder
// part before and after the file, so both ways a file is received are hit)
// and downloads of a third, until the node is gone.
struct Load
{
    QHostAddress node;
    quint16 port = 0;
    QByteArray served;
    // Versions each target may hold: every upload is added before it starts.
    std::map<int, std::set<int>>* possible = nullptr;
    // The newest version a success was answered for, per target.
    std::map<int, int>* confirmed = nullptr;
    int* nextVersion = nullptr;
    std::atomic<bool> stop { false };
    // What the loader is doing: for the count of kills that hit each.
    enum Phase { Idle, Uploading, Downloading };
    std::atomic<int> phase { Idle };
    std::atomic<int> wrongDownloads { 0 };
    std::mutex mutex;

    void run()
    {
        for (int op = 0; !stop && op < 1000; ++op) {
            if (op % 3 == 2) {
                phase = Downloading;
                const auto answer
                    = Faults::exchange(node, port, Faults::downloadRequest("sddefault:/served.bin"), 5000);
                phase = Idle;
                if (answer && answer->status == 200 && answer->body != served)
                    ++wrongDownloads;
                if (!answer)
                    return;
                continue;
            }
            const int target = op % kTargets;
            int version = 0;
            {
                std::lock_guard lock(mutex);
                version = ++*nextVersion;
                (*possible)[target].insert(version);
            }
            const QByteArray request
                = Faults::uploadRequest("sddefault:", "target" + QByteArray::number(target) + ".bin",
                    Faults::versionContent(target, version, kTargetSize), version % 2 == 0);
            phase = Uploading;
            const auto answer = Faults::exchange(node, port, request, 5000);
            phase = Idle;
            if (!answer)
                return;
            if (answer->status == 200 && answer->code() == 200) {
                std::lock_guard lock(mutex);
                (*confirmed)[target] = std::max((*confirmed)[target], version);
            }
        }
    }
};
}

// A node killed at random moments: while it starts (its settings and shared
// text are written then), while peers upload and download. Each file must be
// whole in an old or a new version after every kill, and every restart must
// find the same identity and leave no temporary file anywhere.
TEST(KillLoop, NodeKilledDuringTransfersKeepsEveryFileWhole)
{
    std::mt19937 random(seedForRun());
    QTemporaryDir dir;
    const QString files = dir.path() + QStringLiteral("/file");
    ASSERT_TRUE(QDir().mkpath(files));
    const QByteArray served = Faults::versionContent(9, 1, 1024 * 1024);
    ASSERT_TRUE(Faults::writeFile(files + QStringLiteral("/served.bin"), served));
    std::map<int, std::set<int>> possible;
    std::map<int, int> confirmed;
    int nextVersion = 0;
    for (int target = 0; target < kTargets; ++target) {
        ASSERT_TRUE(Faults::writeFile(files + QStringLiteral("/target%1.bin").arg(target),
            Faults::versionContent(target, 0, kTargetSize)));
        possible[target] = { 0 };
        confirmed[target] = 0;
    }

    const QHostAddress address(QStringLiteral("127.0.0.150"));
    // A first start left alone: what it leaves in the data folder is all
    // there may ever be, besides logs and caches.
    QString identity;
    QSet<QString> expected { QStringLiteral("file"), QStringLiteral("file/served.bin"),
        QStringLiteral("file/target0.bin"), QStringLiteral("file/target1.bin") };
    {
        NodeProcess first(dir.path(),
            Faults::nodeArguments(
                address.toString(), { QStringLiteral("--share-text"), QStringLiteral("first") }));
        ASSERT_TRUE(first.waitForOutput(QStringLiteral("address: "))) << qPrintable(first.output());
        identity = first.lastValue(QStringLiteral("node id"));
        QTest::qWait(1500);
        first.kill();
        for (const QString& name :
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            expected.insert(name);
        std::printf("data folder after a start: %s\n",
            qPrintable(QStringList(expected.values()).join(QStringLiteral(", "))));
    }
    qint64 bytesLost = 0;
    int survived = 0;
    int killedWhileStarting = 0;
    int killedUploading = 0;
    int killedDownloading = 0;
    QStringList roundFailures;
    for (int round = 0; round <= kNodeKills; ++round) {
        SCOPED_TRACE(round);
        const int failuresBefore = Faults::failureCount();
        // A new shared text on every start: the node writes it (and its
        // settings) while it starts.
        NodeProcess node(dir.path(),
            Faults::nodeArguments(address.toString(),
                { QStringLiteral("--share-text"), QStringLiteral("text %1").arg(round) }));
        const bool duringStart = round < kNodeKills && random() % 4 == 0;
        const int killAfterMs = int(random() % (duringStart ? 700 : 900));
        Load load;
        std::thread loader;
        if (duringStart) {
            ++killedWhileStarting;
        } else {
            ASSERT_TRUE(node.waitForOutput(QStringLiteral("address: ")))
                << "no start after a kill: " << qPrintable(node.output());
            EXPECT_EQ(node.lastValue(QStringLiteral("node id")), identity)
                << "the node's identity changed after a kill";
            // What a kill left half-written is gone once the node is back.
            // run/ holds the hand-over socket where there is no runtime folder.
            const QStringList stray = Faults::unexpectedEntries(dir.path(), expected,
                { QStringLiteral("log"), QStringLiteral("cache"), QStringLiteral("run") });
            EXPECT_TRUE(stray.isEmpty()) << "left behind: " << qPrintable(stray.join(QStringLiteral(", ")));
        }
        if (round == kNodeKills) {
            // The last start is not killed: it must serve as before.
            const auto check
                = Faults::exchange(address, Faults::portOf(node), "GET /check HTTP/1.1\r\nHost: n\r\n\r\n");
            ASSERT_TRUE(check);
            EXPECT_EQ(check->code(), 200);
            const auto upload = Faults::exchange(address, Faults::portOf(node),
                Faults::uploadRequest(
                    "sddefault:", "target0.bin", Faults::versionContent(0, ++nextVersion, kTargetSize)));
            ASSERT_TRUE(upload);
            EXPECT_EQ(upload->code(), 200);
            EXPECT_EQ(Faults::readFile(files + QStringLiteral("/target0.bin")),
                Faults::versionContent(0, nextVersion, kTargetSize));
            break;
        }
        if (!duringStart) {
            load.node = address;
            load.port = Faults::portOf(node);
            load.served = served;
            load.possible = &possible;
            load.confirmed = &confirmed;
            load.nextVersion = &nextVersion;
            loader = std::thread([&load] { load.run(); });
        }
        QTest::qWait(int(killAfterMs));
        // Read first: once killed, the loader sees its connection break.
        const int phaseAtKill = load.phase;
        killHard(node.process());
        killedUploading += !duringStart && phaseAtKill == Load::Uploading ? 1 : 0;
        killedDownloading += !duringStart && phaseAtKill == Load::Downloading ? 1 : 0;
        load.stop = true;
        if (loader.joinable())
            loader.join();
        EXPECT_EQ(load.wrongDownloads, 0) << "a download answered success with other bytes";

        // Each file is whole: one of the versions it may hold, never older
        // than the last one reported as received.
        for (int target = 0; target < kTargets; ++target) {
            const QByteArray bytes = Faults::readFile(files + QStringLiteral("/target%1.bin").arg(target));
            const std::optional<int> version = Faults::versionOf(bytes, target, kTargetSize);
            const bool whole = version && possible[target].count(*version) && *version >= confirmed[target];
            EXPECT_TRUE(whole) << "target" << target << ".bin holds " << bytes.size()
                               << " bytes of no expected version";
            if (!whole)
                bytesLost += std::max<qint64>(bytes.size(), kTargetSize);
            else
                possible[target].erase(possible[target].begin(), possible[target].find(*version));
        }
        if (Faults::readFile(files + QStringLiteral("/served.bin")) != served) {
            ADD_FAILURE() << "the served file changed";
            bytesLost += served.size();
        }
        if (Faults::failureCount() == failuresBefore)
            ++survived;
        else if (roundFailures.size() < 5)
            roundFailures.append(QStringLiteral("round %1: %2")
                                     .arg(round)
                                     .arg(Faults::failuresSince(failuresBefore).join(QStringLiteral(" / "))));
    }
    for (const QString& failure : std::as_const(roundFailures))
        std::printf("%s\n", qPrintable(failure));
    std::printf(
        "kill -9 of a node (%d while starting, %d during an upload, %d during a download) | %d | %d | %lld\n",
        killedWhileStarting, killedUploading, killedDownloading, kNodeKills, survived, bytesLost);
    EXPECT_EQ(bytesLost, 0);
    EXPECT_EQ(survived, kNodeKills);
}

// The node's own files rewritten in a tight loop by the application's
// managers, killed at random moments: each file must hold the last value
// written whole or the one being written, never a mix or nothing.
TEST(KillLoop, OwnFilesKilledMidWriteHoldAnOldOrNewValue)
{
    std::mt19937 random(seedForRun() + 1);
    QTemporaryDir dir;
    const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/fault_writer");
    auto found = [](const QString& output) {
        QMap<QString, QString> values;
        const QString line = output.section(QLatin1Char('\n'), 0, 0);
        for (const QString& field : line.mid(QStringLiteral("found ").size()).split(QLatin1Char(' ')))
            values.insert(field.section(QLatin1Char('='), 0, 0), field.section(QLatin1Char('='), 1));
        return values;
    };
    QProcess setup;
    setup.start(writer, { dir.path(), QStringLiteral("setup") });
    ASSERT_TRUE(setup.waitForFinished(30000));
    ASSERT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().constData();
    const QString identity
        = found(QString::fromUtf8(setup.readAllStandardOutput())).value(QStringLiteral("id"));
    ASSERT_EQ(identity.size(), 32);

    const QStringList files { QStringLiteral("settings"), QStringLiteral("space"), QStringLiteral("clip") };
    const QMap<QString, QString> fileNames { { QStringLiteral("settings"),
                                                 QStringLiteral("shared_preferences.json") },
        { QStringLiteral("space"), QStringLiteral("savedirlist.json") } };
    // The values each file may hold now.
    QMap<QString, QSet<QString>> allowed;
    for (const QString& file : files)
        allowed[file] = { QStringLiteral("0") };
    const QSet<QString> expectedRoot = [&] {
        QSet<QString> names;
        for (const QString& name :
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            names.insert(name);
        return names;
    }();
    int survived = 0;
    qint64 bytesLost = 0;
    qint64 roundsWritten = 0;
    for (int kill = 0; kill <= kWriterKills; ++kill) {
        SCOPED_TRACE(kill);
        const qint64 first = qint64(kill + 1) * 1'000'000;
        QProcess process;
        process.start(writer, { dir.path(), QString::number(first) });
        ASSERT_TRUE(process.waitForStarted(5000));
        QString output;
        const bool read = waitUntil(
            [&] {
                output += QString::fromUtf8(process.readAllStandardOutput());
                return output.contains(QLatin1Char('\n'));
            },
            15000);
        ASSERT_TRUE(read) << "the writer did not start: " << process.readAllStandardError().constData();
        const QMap<QString, QString> values = found(output);
        bool whole = values.value(QStringLiteral("id")) == identity;
        EXPECT_TRUE(whole) << "identity changed: " << qPrintable(values.value(QStringLiteral("id")));
        for (const QString& file : files) {
            const QString value = values.value(file);
            if (!allowed[file].contains(value)) {
                whole = false;
                ADD_FAILURE() << qPrintable(file) << " holds \"" << qPrintable(value)
                              << "\", expected one of "
                              << qPrintable(QStringList(allowed[file].values()).join(QLatin1Char(',')));
                const QString name = fileNames.value(file);
                bytesLost += name.isEmpty()
                    ? 1
                    : std::max<qint64>(1, QFileInfo(dir.path() + QLatin1Char('/') + name).size());
            }
        }
        // A killed SQLite writer leaves its journal beside the database,
        // which the next open takes up again.
        const QStringList stray = Faults::unexpectedEntries(dir.path(),
            expectedRoot
                + QSet<QString> { QStringLiteral("space"), QStringLiteral("transfers.sqlite-wal"),
                    QStringLiteral("transfers.sqlite-shm") },
                { QStringLiteral("log"), QStringLiteral("cache"), QStringLiteral("file"),
                    QStringLiteral("run") });
        EXPECT_TRUE(stray.isEmpty()) << "left behind: " << qPrintable(stray.join(QStringLiteral(", ")));
        whole = whole && stray.isEmpty();
        if (kill > 0 && whole)
            ++survived;
        if (kill == kWriterKills) {
            killHard(process);
            break;
        }
        // The writer is killed some time after it begins its rounds.
        QTest::qWait(int(random() % 250));
        killHard(process);
        output += QString::fromUtf8(process.readAllStandardOutput());
        qint64 last = -1;
        for (const QString& line : output.split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("round ")))
                last = line.mid(6).toLongLong();
        }
        roundsWritten += last < 0 ? 0 : last - first + 1;
        // A round printed is whole in all three files; the one after it
        // may have reached any of them.
        for (const QString& file : files) {
            if (last >= 0)
                allowed[file] = { QString::number(last), QString::number(last + 1) };
            else
                allowed[file] = { values.value(file), QString::number(first) };
        }
    }
    std::printf(
        "kill -9 during settings, spaces and shared text writes | %d | %d | %lld (%lld rounds written)\n",
        kWriterKills, survived, bytesLost, roundsWritten);
    EXPECT_EQ(bytesLost, 0);
    EXPECT_EQ(survived, kWriterKills);
}

namespace {
struct QueueRow
{
    qint64 id = 0;
    bool unfinished = false;
};

// The rows the kept transfer list holds for a source, read through the
// program's own opening of the file (which fails on a damaged one).
std::optional<QList<QueueRow>> queueRows(const QString& dataDir, const QString& source)
{
    TransferHistory history;
    if (!history.open(dataDir + QStringLiteral("/transfers.sqlite")))
        return std::nullopt;
    QList<QueueRow> rows;
    for (const TransferHistory::Entry& entry : history.load()) {
        if (entry.source == source)
            rows.append(QueueRow { entry.id, entry.canContinue() });
    }
    return rows;
}
}

// A node killed at random moments while it downloads a file from a peer
// and uploads one to it, started again each time with the same script: the
// kept transfer list always opens, holds each unfinished transfer exactly
// once and under the same entry until it arrives, and the last start ends
// both with the files whole and nothing unfinished.
TEST(KillLoop, TransferQueueKeepsEachTransferOnceThroughKills)
{
    std::mt19937 random(seedForRun() + 2);
    QTemporaryDir peerDir, nodeDir, sources;
    constexpr qint64 kSize = 64 * 1024 * 1024;
    const QByteArray served = Faults::versionContent(7, 1, int(kSize));
    ASSERT_TRUE(QDir().mkpath(peerDir.path() + QStringLiteral("/file")));
    ASSERT_TRUE(Faults::writeFile(peerDir.path() + QStringLiteral("/file/down.bin"), served));
    const QString upSource = sources.path() + QStringLiteral("/up.bin");
    const QByteArray sent = Faults::versionContent(8, 1, int(kSize));
    ASSERT_TRUE(Faults::writeFile(upSource, sent));
    NodeProcess peer(peerDir.path(), Faults::nodeArguments(QStringLiteral("127.0.0.152")));
    ASSERT_TRUE(peer.waitForOutput(QStringLiteral("address: "))) << qPrintable(peer.output());
    const QString downSource = QStringLiteral("sddefault:/down.bin");
    const QStringList script = Faults::nodeArguments(QStringLiteral("127.0.0.153"),
        { QStringLiteral("--connect"),
            peer.lastValue(QStringLiteral("address")) + QLatin1Char('=') + Faults::kPassword,
            QStringLiteral("--replace"), QStringLiteral("--download"), downSource, QStringLiteral("--upload"),
            upSource + QStringLiteral("=sddefault:") });
    // Per source: the entry of its unfinished transfer, once there is one.
    QMap<QString, qint64> pending;
    int survived = 0;
    int killedMidTransfer = 0;
    for (int round = 0; round <= kNodeKills; ++round) {
        SCOPED_TRACE(round);
        const int failuresBefore = Faults::failureCount();
        NodeProcess node(nodeDir.path(), script);
        if (round == kNodeKills) {
            ASSERT_TRUE(node.waitForOutput(QStringLiteral("upload %1: ").arg(upSource), 120000))
                << qPrintable(node.output());
            EXPECT_TRUE(node.output().contains(QStringLiteral("download %1: done").arg(downSource)))
                << qPrintable(node.output());
            EXPECT_TRUE(node.output().contains(QStringLiteral("upload %1: done").arg(upSource)))
                << qPrintable(node.output());
            EXPECT_TRUE(Faults::readFile(nodeDir.path() + QStringLiteral("/file/down.bin")) == served);
            EXPECT_TRUE(Faults::readFile(peerDir.path() + QStringLiteral("/file/up.bin")) == sent);
            node.kill();
        } else {
            QTest::qWait(int(random() % 1500));
            killHard(node.process());
        }
        for (const QString& source : { downSource, upSource }) {
            const std::optional<QList<QueueRow>> rows = queueRows(nodeDir.path(), source);
            ASSERT_TRUE(rows) << "the kept transfer list does not open";
            QList<qint64> unfinished;
            for (const QueueRow& row : *rows) {
                if (row.unfinished)
                    unfinished.append(row.id);
            }
            EXPECT_LE(unfinished.size(), 1) << qPrintable(source) << " is kept more than once unfinished";
            if (pending.contains(source)) {
                const bool stillThere = std::any_of(rows->begin(), rows->end(),
                    [&](const QueueRow& row) { return row.id == pending[source]; });
                EXPECT_TRUE(stillThere) << qPrintable(source) << " lost its entry";
            }
            if (unfinished.size() == 1)
                pending[source] = unfinished[0];
            else
                pending.remove(source);
            if (round == kNodeKills) {
                EXPECT_TRUE(unfinished.isEmpty()) << qPrintable(source) << " is left unfinished";
            }
        }
        if (round < kNodeKills && !pending.isEmpty())
            ++killedMidTransfer;
        if (Faults::failureCount() == failuresBefore)
            ++survived;
    }
    std::printf("kill -9 of a node during its own transfers (%d with one unfinished) | %d | %d\n",
        killedMidTransfer, kNodeKills, survived);
    EXPECT_EQ(survived, kNodeKills + 1);
    // Else the loop only tried starts and finished transfers.
    EXPECT_GT(killedMidTransfer, kNodeKills / 4);
}
