/*
 * Runs Application as a whole on a temporary data folder, with a fake clock, fake connectivity and
 * a fixed interface list in place of the system's. Tests get their instance from make() and, where
 * the start matters, run init() to its end before looking at files, preferences or logs. The
 * folder belongs to the fixture, so a second Application made in the same test acts as a restart.
 * The last test puts two nodes on loopback addresses and lets them run for a real minute.
 */
#include "app/application.h"
#include "core/apppathmgr.h"
#include "core/logutils.h"
#include "core/sharepreferenceutils.h"
#include "files/transferhistory.h"
#include "peers/autoconnectmgr.h"
#include "peers/transfernodemgr.h"
#include "server/selftransfernode.h"
#include "vendor/apphttphelper.h"
#include "vendor/logreporter.h"
#include "platform/networkinterfaces.h"

#include "tests/support/testutils.h"

#include <QDir>
#include <QFile>

namespace {
struct AppFixture : ::testing::Test
{
    QTemporaryDir dir;
    FakeClock clock { QDateTime::currentMSecsSinceEpoch() };
    FakeConnectivity connectivity;
    StaticNetworkInterfaces interfaces { { { QStringLiteral("eth0"), QHostAddress(QStringLiteral("127.0.0.2")) } } };

    std::unique_ptr<Application> make(QString interfacesOption = {})
    {
        AppOptions options;
        options.dataDir = dir.path();
        options.interfaces = interfacesOption;
        return std::make_unique<Application>(PlatformServices { &interfaces, &connectivity, nullptr, &clock },
                                             options);
    }
};
}

TEST_F(AppFixture, FirstStartCreatesIdentityFolderAndFiles)
{
    auto app = make();
    runTask(app->init());
    // getRootpath() is expected to end in a slash, which is why names are appended to root without
    // one.
    const QString root = QDir(dir.path()).absolutePath() + QLatin1Char('/');
    EXPECT_EQ(app->paths().getRootpath(), root);
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("shared_preferences.json")));
    EXPECT_TRUE(QDir(root + QStringLiteral("log")).exists());
    EXPECT_TRUE(QDir(root + QStringLiteral("cache")).exists());
    EXPECT_EQ(app->installationId().size(), 32);
    EXPECT_EQ(app->deviceName(), QString());

    QFile log(app->logger().getTodayLogFilepath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Compared literally: the double space here and the space before the newline below are part of
    // the logged text.
    EXPECT_TRUE(text.contains(QStringLiteral(":application  init start")));
    EXPECT_TRUE(text.contains(QStringLiteral(":application init over \n")));
}

TEST_F(AppFixture, SecondStartKeepsIdentityAndName)
{
    QString id;
    {
        // The scope destroys the first Application before the second one opens the folder, so the
        // id and name found later can only come from disk.
        auto app = make();
        runTask(app->init());
        id = app->installationId();
        app->prefs().setString(QStringLiteral("spkey_deviceName"), QStringLiteral("客厅"));
    }
    auto again = make();
    runTask(again->init());
    EXPECT_EQ(again->installationId(), id);
    EXPECT_EQ(again->deviceName(), QStringLiteral("客厅"));
}

TEST_F(AppFixture, ClearCacheRemovesFilesAndEmptyFolders)
{
    auto app = make();
    const QString cache = app->paths().getAppCachePath();
    // The temporary QFile closes at the end of the statement and leaves an empty file behind.
    QFile(cache + QStringLiteral("thumb.png")).open(QIODevice::WriteOnly);
    QDir().mkpath(cache + QStringLiteral("empty"));
    app->clearCache();
    // Hidden is included so that a leftover dot file would fail the check too.
    EXPECT_TRUE(QDir(cache).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    // A folder with content is not deleted recursively; clearing stops there.
    QDir().mkpath(cache + QStringLiteral("full"));
    QFile(cache + QStringLiteral("full/x")).open(QIODevice::WriteOnly);
    EXPECT_THROW(app->clearCache(), std::runtime_error);
    EXPECT_TRUE(QFile::exists(cache + QStringLiteral("full/x")));
}

// An earlier run killed mid-transfer left an unfinished upload and kept
// download parts; a start clears those that no listed item goes on with,
// and nothing of the user's.
TEST_F(AppFixture, StartClearsWhatAKilledRunLeftInTheDefaultSpace)
{
    const QString space = dir.path() + QStringLiteral("/file/");
    const QStringList leftovers { QStringLiteral(".photo.jpg.0123abcd.part"),
        QStringLiteral(".movie.mkv.89abcdef.wharfpart") };
    // Near misses of the leftover pattern: ".hidden.part" lacks the eight hex digits and
    // "notes.wharfpart" the leading dot. ".song.ogg.01234567.wharfpart" fits the pattern fully and
    // stays only because the history entry below names it as its partPath.
    const QStringList kept { QStringLiteral("photo.jpg"), QStringLiteral(".hidden.part"),
        QStringLiteral("notes.wharfpart"), QStringLiteral(".song.ogg.01234567.wharfpart") };
    ASSERT_TRUE(QDir().mkpath(space));
    {
        // The scope closes the history before the Application starts on the same folder.
        TransferHistory history;
        ASSERT_TRUE(history.open(dir.path() + QStringLiteral("/transfers.sqlite")));
        TransferHistory::Entry unfinished;
        unfinished.peerUuid = QStringLiteral("peer");
        unfinished.localPath = space + QStringLiteral("song.ogg");
        unfinished.failure = TransferFailure::Paused;
        unfinished.source = QStringLiteral("sddefault:/song.ogg");
        unfinished.target = space;
        unfinished.partPath = space + QStringLiteral(".song.ogg.01234567.wharfpart");
        unfinished.partTarget = unfinished.localPath;
        ASSERT_TRUE(history.save(unfinished));
    }
    for (const QString& name : leftovers + kept) {
        QFile file(space + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    auto app = make();
    runTask(app->init());
    // entryList() sorts by name, so the expected list is sorted as well. QDir::Hidden is needed
    // because both leftovers and two of the kept files start with a dot.
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(QDir(space).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

TEST_F(AppFixture, InterfaceOptionReplacesSystemList)
{
    auto app = make(QStringLiteral("lo2=127.0.0.3,lo3=127.0.0.4"));
    const auto entries = app->networkInterfaces().ipv4Addresses();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].interfaceName, QStringLiteral("lo2"));
    EXPECT_EQ(entries[1].address.toString(), QStringLiteral("127.0.0.4"));
    // The option is parsed during construction, so make() itself throws, without init().
    EXPECT_THROW(make(QStringLiteral("nonsense")), std::invalid_argument);
}

// A node in a group, left alone for a minute with no vendor service set up:
// its server start, its node-list saves, an auto-connect run and an error
// report all stay on this machine, and nothing of it is an error.
TEST_F(AppFixture, WithoutAVendorServiceAMinuteInAGroupSendsItNothing)
{
    QTemporaryDir peerDir;
    StaticNetworkInterfaces peerInterfaces {
        { { QStringLiteral("eth0"), QHostAddress(QStringLiteral("127.0.0.66")) } }
    };
    AppOptions peerOptions;
    peerOptions.dataDir = peerDir.path();
    // Built by hand because make() ties an Application to the fixture's folder and interfaces; the
    // peer needs its own folder to have an identity of its own.
    Application peer(PlatformServices { &peerInterfaces, &connectivity, nullptr, &clock }, peerOptions);
    runTask(peer.init());
    auto app = make(QStringLiteral("lo=127.0.0.62"));
    runTask(app->init());
    LogCapture log; // from here on the console of both
    app->selfNode().startServer();
    peer.selfNode().startServer();
    // startServer() returns before the server is up, so both states are polled before one node
    // connects to the other.
    ASSERT_TRUE(waitUntil([&] {
        return app->selfNode().state() == EServerState::ESS_Started
            && peer.selfNode().state() == EServerState::ESS_Started;
    }));
    ASSERT_TRUE(runTask(app->nodeMgr().connectNode(peer.selfNode().getSelfNode()->nodeAddress, QString()))
                    .isSuccess());
    runTask(app->autoConnectMgr().startTryAutoConnect());
    app->logReporter().reportError(QStringLiteral("文件复制失败"));

    // Real time, not the FakeClock's. The predicate below never holds, so each wait lasts its full
    // 1000 ms and about sixty of them fill the minute.
    QDeadlineTimer minute(60'000);
    while (!minute.hasExpired())
        waitUntil([] { return false; }, 1000);

    EXPECT_EQ(app->vendor().sentRequests(), 0);
    EXPECT_EQ(peer.vendor().sentRequests(), 0);
    // The reported error is not queued for a later attempt either.
    EXPECT_TRUE(app->logReporter().pending().isEmpty());
    // Remembered for auto-connect, and still online after twelve rounds.
    EXPECT_TRUE(app->prefs().getString(SettingsKeys::kAutoConnectNodeList).contains(peer.installationId()));
    ASSERT_EQ(app->nodeMgr().getNodeList().size(), 1);
    EXPECT_FALSE(app->nodeMgr().getNodeList()[0]->isOffline());
    EXPECT_TRUE(log.console.contains(
        QStringLiteral("no vendor service configured, skipped /quaymover/updateNodeInfo")));
    // The capture covers both nodes, so a match from either one fails the test, and the message
    // tells which text it was.
    for (const char* error : { "请求更新失败", "vendor answer", "正在上传中", "连接失败", "failed" })
        EXPECT_FALSE(log.console.contains(QString::fromUtf8(error))) << error;
    // Unlike the console capture, the log file also holds what init() wrote before the capture
    // began.
    QFile file(app->logger().getTodayLogFilepath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(" E")) << "an error entry in the log file";
}
