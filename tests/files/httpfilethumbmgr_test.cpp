/*
 * Tests the manager that fetches a peer's thumbnails and keeps them as cached files. Most tests
 * use a fixture whose fetch function is scripted: it sleeps, then fails or writes a file, and
 * keeps counters that the tests compare with what the manager answered. They cover the limit on
 * parallel fetches, the pause between retries, reuse of cached files, and how pending calls end
 * when the manager is disposed, destroyed or no longer wanted. The last test goes through the real
 * HTTP client against a local server, because what matters there is how an answer's body is
 * judged.
 */
#include "files/httpfilethumbmgr.h"

#include "core/sharepreferenceutils.h"
#include "files/filenamedmgr.h"
#include "peers/httpclients.h"
#include "server/nodepwdmgr.h"
#include "tests/files/filestestenv.h"
#include "tests/support/fakehttpserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTcpSocket>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <vector>

namespace {
using ThumbTask = QCoro::Task<std::optional<QString>>;

FileUri image(const QString& name)
{
    return FileUri(QStringLiteral("sd:/") + name);
}

// A picture that tells which uri it was fetched for: readers stop at the
// PNG's end, the uri text follows it.
QByteArray thumbBytes(const QString& uri)
{
    return pngBytes(QSize(2, 2)) + uri.toUtf8();
}

// A manager for one peer whose fetches are scripted here: each takes
// fetchMs, then fails for the uris in `failing` and otherwise writes the
// target as a download would.
struct ThumbMgr : ::testing::Test
{
    QTemporaryDir dir;
    FakeClock clock;
    AppPathMgr paths { dir.path() + QStringLiteral("/data") };
    FileNamedMgr namedMgr { paths, clock };
    TransferNode peer { QStringLiteral("peer"), QStringLiteral("http://127.0.0.16:51016"), true, true,
        QStringLiteral("bbbb"), QString(), QStringLiteral("linux") };
    // Held by pointer so that a test can destroy the manager while calls are pending. The fetch
    // coroutine belongs to the fixture, so it can still finish and count after the manager is
    // gone. peer and namedMgr are declared earlier because this initializer uses them.
    std::unique_ptr<HttpFileThumbMgr> mgr = std::make_unique<HttpFileThumbMgr>(
        peer, namedMgr, [this](TransferNode node, FileUri uri, QString targetPath) {
            return fetch(std::move(node), std::move(uri), std::move(targetPath));
        });

    // Read when a fetch starts to sleep, so a new value affects later fetches and not those
    // already under way.
    int fetchMs = 20;
    // Looked up after the sleep, so a change here also decides the outcome of a fetch that is
    // still running.
    QSet<QString> failing;
    // Counts fetches begun, while attempts counts those finished per uri. Tests wait on attempts
    // to know that an outcome was already decided.
    int fetches = 0;
    int active = 0;
    int maxActive = 0;
    QHash<QString, int> attempts;
    // Remembers where each uri was to be written, so that a test can look for a leftover file even
    // when the call itself answered with nothing.
    QHash<QString, QString> targets;
    QList<qint64> startedMs;
    QElapsedTimer elapsed;

    ThumbMgr() { elapsed.start(); }

    QCoro::Task<HttpResult<QString>> fetch(TransferNode node, FileUri uri, QString targetPath)
    {
        EXPECT_EQ(node, peer);
        ++fetches;
        // The increment sits inside max so that the peak includes this fetch. It happens before
        // the first suspension, so overlapping fetches are counted as soon as they begin.
        maxActive = std::max(maxActive, ++active);
        startedMs.append(elapsed.elapsed());
        targets.insert(uri.uri(), targetPath);
        co_await QCoro::sleepFor(std::chrono::milliseconds(fetchMs));
        --active;
        ++attempts[uri.uri()];
        // A failing fetch leaves no file and carries no data; the success below carries an empty
        // string as data, as the picture itself is in the target file.
        if (failing.contains(uri.uri()))
            co_return HttpResult<QString> { -1, QString(), QStringLiteral("未知错误"), std::nullopt };
        writeFile(targetPath, thumbBytes(uri.uri()));
        co_return HttpResult<QString> { 200, QString(), QString(), QString() };
    }
};
}

TEST_F(ThumbMgr, TwentyAtOnceFetchSixAtATime)
{
    std::vector<ThumbTask> calls;
    // The twenty calls are all made before the first is awaited, so they compete for the slots.
    for (int i = 0; i < 20; ++i)
        calls.push_back(mgr->getThumbFilepath(image(QStringLiteral("%1.jpg").arg(i))));
    for (int i = 0; i < 20; ++i) {
        // A task can be moved but not copied, hence the move out of the vector. Awaiting in index
        // order is fine, as a call that finished earlier keeps its result.
        const std::optional<QString> path = runTask(std::move(calls[size_t(i)]));
        ASSERT_TRUE(path.has_value()) << i;
        EXPECT_EQ(readFile(*path), thumbBytes(QStringLiteral("sd:/%1.jpg").arg(i))) << i;
    }
    // Equality checks both sides: the limit is not exceeded, and the slots are really used
    // together.
    EXPECT_EQ(maxActive, HttpFileThumbMgr::kMaxInFlight);
    EXPECT_EQ(fetches, 20);
    EXPECT_EQ(mgr->inFlight(), 0);
}

TEST_F(ThumbMgr, FailedFetchIsTriedAgainAfterAPause)
{
    failing.insert(QStringLiteral("sd:/a.jpg"));
    ThumbTask call = mgr->getThumbFilepath(image(QStringLiteral("a.jpg")));
    // Two finished attempts mean that one retry has already failed as well. Clearing the set
    // afterwards lets the next attempt succeed, which makes at least three starts.
    ASSERT_TRUE(waitUntil([&] { return attempts.value(QStringLiteral("sd:/a.jpg")) >= 2; }));
    failing.clear();
    const std::optional<QString> path = runTask(std::move(call));
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(readFile(*path), thumbBytes(QStringLiteral("sd:/a.jpg")));
    EXPECT_EQ(mgr->getThumbFilepathCache(image(QStringLiteral("a.jpg"))), path);
    // A peer that cannot be reached is not asked again at once.
    ASSERT_GE(startedMs.size(), 3);
    // The gap is measured from start to start, so it holds the failed fetch as well as the pause.
    // A tenth is allowed for timers that fire early: a pause of 1000 ms would pass from 900 ms on.
    for (qsizetype i = 1; i < startedMs.size(); ++i)
        EXPECT_GE(startedMs[i] - startedMs[i - 1], HttpFileThumbMgr::kRetryWaitMs * 9 / 10) << i;
}

TEST_F(ThumbMgr, CachedFileIsAnsweredWithoutFetchUntilItIsGone)
{
    const FileUri uri = image(QStringLiteral("a.jpg"));
    const std::optional<QString> first = runTask(mgr->getThumbFilepath(uri));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(runTask(mgr->getThumbFilepath(uri)), first);
    EXPECT_EQ(fetches, 1);

    // The file is removed behind the manager's back. The next call has to notice, fetch again and
    // answer with a path other than the old one.
    ASSERT_TRUE(QFile::remove(*first));
    const std::optional<QString> second = runTask(mgr->getThumbFilepath(uri));
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(second, first);
    EXPECT_TRUE(QFile::exists(*second));
    EXPECT_EQ(fetches, 2);
}

TEST_F(ThumbMgr, InvalidUriIsNoneWithoutFetch)
{
    // Without an "sd:" part the uri names no space, so the call ends before a fetch is begun.
    EXPECT_EQ(runTask(mgr->getThumbFilepath(FileUri(QStringLiteral("no-space.jpg")))), std::nullopt);
    EXPECT_EQ(fetches, 0);
}

TEST_F(ThumbMgr, DisposeDeletesFilesAndEndsPendingCalls)
{
    const std::optional<QString> a = runTask(mgr->getThumbFilepath(image(QStringLiteral("a.jpg"))));
    const std::optional<QString> b = runTask(mgr->getThumbFilepath(image(QStringLiteral("b.jpg"))));
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(QFile::exists(*a) && QFile::exists(*b));

    // One call waits to try again, one is fetching when the manager goes.
    failing.insert(QStringLiteral("sd:/down.jpg"));
    ThumbTask retrying = mgr->getThumbFilepath(image(QStringLiteral("down.jpg")));
    ASSERT_TRUE(waitUntil([&] { return attempts.value(QStringLiteral("sd:/down.jpg")) >= 1; }));
    // Set after the first failure of down.jpg, so that slow.jpg is still asleep when dispose()
    // runs in the next lines.
    fetchMs = 300;
    ThumbTask fetching = mgr->getThumbFilepath(image(QStringLiteral("slow.jpg")));
    mgr->dispose();
    EXPECT_TRUE(mgr->isDisposed());

    EXPECT_EQ(runTask(std::move(retrying)), std::nullopt);
    EXPECT_EQ(runTask(std::move(fetching)), std::nullopt);
    EXPECT_FALSE(QFile::exists(*a));
    EXPECT_FALSE(QFile::exists(*b));
    // The thumbnail that arrived late is not left behind either.
    EXPECT_FALSE(QFile::exists(targets.value(QStringLiteral("sd:/slow.jpg"))));
    // A disposed manager answers nothing even for a.jpg, which it had cached, and does not start a
    // fetch for it.
    const int fetchesBefore = fetches;
    EXPECT_EQ(runTask(mgr->getThumbFilepath(image(QStringLiteral("a.jpg")))), std::nullopt);
    EXPECT_EQ(fetches, fetchesBefore);
}

TEST_F(ThumbMgr, CallsOutliveTheManager)
{
    failing.insert(QStringLiteral("sd:/down.jpg"));
    ThumbTask retrying = mgr->getThumbFilepath(image(QStringLiteral("down.jpg")));
    ASSERT_TRUE(waitUntil([&] { return attempts.value(QStringLiteral("sd:/down.jpg")) >= 1; }));
    fetchMs = 100;
    ThumbTask fetching = mgr->getThumbFilepath(image(QStringLiteral("slow.jpg")));
    // Destroyed without a dispose() call first, with one call in its retry pause and one waiting
    // for its fetch. Both still have to end with no result.
    mgr.reset();

    // The sanitizer build reports any touch of the freed manager.
    EXPECT_EQ(runTask(std::move(retrying)), std::nullopt);
    EXPECT_EQ(runTask(std::move(fetching)), std::nullopt);
    EXPECT_FALSE(QFile::exists(targets.value(QStringLiteral("sd:/slow.jpg"))));
}

TEST_F(ThumbMgr, TileScrolledAwayGivesUpItsTurn)
{
    failing.insert(QStringLiteral("sd:/down.jpg"));
    bool wanted = true;
    // The second argument is asked whether the thumbnail is still wanted. It captures the local by
    // reference, so wanted has to live until the call has ended.
    ThumbTask call = mgr->getThumbFilepath(image(QStringLiteral("down.jpg")), [&] { return wanted; });
    ASSERT_TRUE(waitUntil([&] { return attempts.value(QStringLiteral("sd:/down.jpg")) >= 1; }));
    wanted = false;
    EXPECT_EQ(runTask(std::move(call)), std::nullopt);
    EXPECT_EQ(fetches, 1) << "not asked again once nobody waits for it";
}

// A peer that cannot make a thumbnail still answers 200 with its error
// envelope as the body: that must not become the cached picture.
TEST(HttpFileThumbMgrWire, ErrorEnvelopeIsNotKeptAsThumbnail)
{
    QTemporaryDir dir;
    FakeClock clock;
    AppPathMgr paths { dir.path() + QStringLiteral("/data") };
    FileNamedMgr namedMgr { paths, clock };
    SharePreferenceUtils prefs { dir.filePath(QStringLiteral("own.json")) };
    NodePwdMgr pwdMgr { prefs, clock, DataProtectUtils(QStringLiteral("0123456789abcdef0123456789abcdef")),
        [] { return QStringLiteral("aaaa"); } };
    HttpClients clients;
    FakeHttpServer server { QStringLiteral("127.0.0.17") };
    TransferNode peer;
    peer.nodeUuid = QStringLiteral("bbbb");
    peer.nodeAddress = server.url();
    HttpFileThumbMgr mgr(
        peer, namedMgr, HttpFileThumbMgr::fetchFrom(NodeCallContext { clients, pwdMgr, clock }));

    const QByteArray png = pngBytes(QSize(4, 3));
    // The first answer is the envelope; the second is held until the test
    // has looked at the cache folder.
    QPointer<QTcpSocket> held;
    server.setHandler([&](const FakeHttpServer::Request&, QTcpSocket& socket) {
        // Until two requests are recorded, the envelope is the answer; from then on the socket is
        // kept open without a reply, which freezes the retry in mid-flight.
        if (server.requests.size() >= 2) {
            held = &socket;
            return;
        }
        // The status line says 200 while the body says code -1, so the status alone cannot tell
        // this failure from a picture.
        socket.write(FakeHttpServer::response(200, "OK", R"({"code":-1,"message":"参数错误","data":null})"));
        socket.disconnectFromHost();
    });

    const FileUri uri = image(QStringLiteral("a.jpg"));
    ThumbTask call = mgr.getThumbFilepath(uri);
    // A held socket proves that the manager asked again, and so that it has already judged the
    // first answer a failure.
    ASSERT_TRUE(waitUntil([&] { return !held.isNull(); }));
    EXPECT_EQ(mgr.getThumbFilepathCache(uri), std::nullopt);
    const QDir cache(paths.getAppCachePath());
    // Checks the contents and not that the folder is empty, because other files may exist while
    // the second fetch is open.
    for (const QString& name : cache.entryList(QDir::Files))
        EXPECT_FALSE(readFile(cache.filePath(name)).contains("参数错误")) << name.toStdString();

    held->write(FakeHttpServer::response(200, "OK", png, "image/png"));
    held->disconnectFromHost();
    const std::optional<QString> path = runTask(std::move(call));
    ASSERT_TRUE(path.has_value());
    // Decoding the file and finding 4x3 shows that the kept bytes are the second answer's picture.
    EXPECT_EQ(QImage(*path).size(), QSize(4, 3));
    EXPECT_EQ(mgr.getThumbFilepathCache(uri), path);
}
