/*
 * Runs whole-folder uploads and downloads over loopback HTTP and compares the trees on both sides.
 * One fixture pairs this device with a node's real file routes, for complete transfers, name
 * clashes, links, and cancel with retry. The other pairs it with a scripted peer that answers
 * whatever listing the test has set, to show which entry names make a download fail. In both, a
 * transfer is started through the peer's manager, the test waits for a final state, and then the
 * disk is read.
 */
#include "files/folderdownloaditem.h"
#include "files/folderuploaditem.h"
#include "files/httpfiletransferclient.h"
#include "files/nodequaymovermgr.h"
#include "peers/httpclients.h"
#include "tests/files/fileroutesfixture.h"
#include "tests/files/filestestenv.h"
#include "tests/support/fakehttpserver.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace {
const QString kOwn = QStringLiteral("own");

// Every entry below `folder` relative to it, with file contents: two trees
// compare equal in structure and content.
QStringList treeOf(const QString& folder)
{
    // All entries share the prefix that is cut off, so they stay sorted. The folder must be given
    // without a closing slash for the entries to start with one. Link targets are kept in full.
    QStringList entries = snapshot(folder);
    for (QString& entry : entries)
        entry.remove(0, folder.size());
    return entries;
}

// `folders` × `perFolder` files of differing sizes, folders two levels deep.
void makeTree(const QString& root, int folders, int perFolder)
{
    // Five subfolders go under each top folder: f = 7 lands in d1/s2. Its file i = 3 has 1 + (259
    // + 303) % 3000 = 563 bytes of 'd'. No file is empty, and the same arguments give the same
    // tree on every call, so two trees can be made apart and still compare equal.
    for (int f = 0; f < folders; ++f) {
        const QString folder = root + QStringLiteral("/d%1/s%2").arg(f / 5).arg(f % 5);
        QDir().mkpath(folder);
        for (int i = 0; i < perFolder; ++i)
            writeFile(folder + QStringLiteral("/f%1.txt").arg(i),
                QByteArray(1 + (f * 37 + i * 101) % 3000, char('a' + i % 26)));
    }
}

TransferNode nodeAt(const QString& uuid, const QString& url)
{
    TransferNode node;
    node.nodeUuid = uuid;
    node.nodeAddress = url;
    return node;
}

// This device's transfers over HTTP, with the peer's password known.
struct LocalSide
{
    explicit LocalSide(NodePwdMgr& pwdMgr)
        : client(
            NodeCallContext { clients, pwdMgr, env.clock }, [] { return QStringLiteral("sending-node"); })
    {
    }
    // The order of these members matters: client is built from clients and the clock in env, and
    // mgrs from client and the managers in env. Each must exist before the next uses it.
    FilesTestEnv env;
    HttpClients clients;
    HttpFileTransferClient client;
    NodeQuaymoverMgrs mgrs { { client, env.fileMgr, env.saveDirMgr, env.clock },
        [] { return nodeAt(kOwn, {}); } };
    // This path ends in a slash, so the tests append names to it directly.
    QString downloads = env.saveDirMgr.getBySdId(SaveDirMgr::kDefaultSdId)->getPath();
};

// A real node's file routes on loopback and this device talking to it.
struct FolderPeerFixture : ::testing::Test
{
    // Declared before local, which is built with this peer's password manager, and therefore
    // destroyed after it.
    FileRoutesFixture peer { QHostAddress(QStringLiteral("127.0.14.1")) };
    LocalSide local { peer.pwdMgr };
    QString source = local.env.dir.filePath(QStringLiteral("tree"));

    // The peer checks the token made for its own uuid with its password.
    NodeQuaymoverMgr& peerMgr()
    {
        // Asking again for the same node leads to the same manager. The tests rely on this when
        // they retry an item or count the items of two calls.
        return local.mgrs.getTransferMgr(nodeAt(
            FileRoutesFixture::kOwnUuid, QStringLiteral("http://127.0.14.1:%1").arg(peer.engine->port())));
    }
    QString peerRoot() const { return peer.fx.sd + QStringLiteral(":/"); }
};
}

TEST_F(FolderPeerFixture, ThousandFilesGoUpAndComeBackEqual)
{
    makeTree(source, 50, 20);
    const QStringList original = treeOf(source);
    // 1000 files, 50 folders on the second level and 50 / 5 = 10 above them.
    ASSERT_EQ(original.size(), 1000 + 50 + 10);

    const auto up = peerMgr().uploadFolders({ source }, peerRoot())[0];
    // An error is a final state too, so the wait alone proves nothing and the state is checked
    // after it.
    ASSERT_TRUE(waitUntil([&] { return isFinalState(up->state()); }, 300000));
    EXPECT_EQ(up->state(), QuaymoverState::QS_UPLOADED);
    EXPECT_EQ(up->fileCount(), 1000);
    EXPECT_EQ(up->filesDone(), 1000);
    EXPECT_EQ(up->current(), up->total());
    // The sent folder arrives under its own name inside the target folder.
    EXPECT_EQ(treeOf(peer.fx.space + QStringLiteral("/tree")), original);

    // Only the uri and the folder flag describe the tree here. Size and time are zero, and the
    // file count has to come from the peer's listings.
    const FileItem remote { FileUri(peerRoot() + QStringLiteral("tree")), true, 0, 0 };
    const auto down = peerMgr().downloadFolders({ remote })[0];
    ASSERT_TRUE(waitUntil([&] { return isFinalState(down->state()); }, 300000));
    EXPECT_EQ(down->state(), QuaymoverState::QS_DOWNLOADED);
    EXPECT_EQ(down->filesDone(), 1000);
    EXPECT_EQ(QDir::fromNativeSeparators(down->localPath()), local.downloads + QStringLiteral("tree"));
    EXPECT_EQ(treeOf(local.downloads + QStringLiteral("tree")), original);
    EXPECT_EQ(peerMgr().items().size(), 2) << "both folders are listed";
}

TEST_F(FolderPeerFixture, ASecondDownloadOfTheSameFolderGetsAFreeName)
{
    makeTree(peer.fx.space + QStringLiteral("/pics.2024"), 1, 2);
    // Both the wanted name and the first substitute are taken, one by a folder and one by a file.
    // The number goes before the last dot, so the next free name is pics_2.2024.
    QDir().mkpath(local.downloads + QStringLiteral("pics.2024"));
    writeFile(local.downloads + QStringLiteral("pics_1.2024"), "a file takes the name too");
    const FileItem remote { FileUri(peerRoot() + QStringLiteral("pics.2024")), true, 0, 0 };
    const auto down = peerMgr().downloadFolders({ remote })[0];
    ASSERT_TRUE(waitUntil([&] { return isFinalState(down->state()); }, 20000));
    EXPECT_EQ(down->state(), QuaymoverState::QS_DOWNLOADED);
    EXPECT_EQ(QDir::fromNativeSeparators(down->localPath()), local.downloads + QStringLiteral("pics_2.2024"));
    EXPECT_EQ(treeOf(down->localPath()), treeOf(peer.fx.space + QStringLiteral("/pics.2024")));
    // The folder that was already there must not receive the files.
    EXPECT_TRUE(QDir(local.downloads + QStringLiteral("pics.2024")).isEmpty());
}

TEST_F(FolderPeerFixture, LinksInTheSentTreeAreNotFollowedOutOfItNorRoundInALoop)
{
    makeTree(source, 1, 2);
    const QString outside = local.env.dir.filePath(QStringLiteral("private"));
    writeFile(outside + QStringLiteral("/secret.txt"), "not to be sent");
    // Four links: a folder outside the tree, a file outside it, the tree's own root as a loop, and
    // a file within the tree.
    ASSERT_TRUE(QFile::link(outside, source + QStringLiteral("/out")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.txt"), source + QStringLiteral("/secret.txt")));
    ASSERT_TRUE(QFile::link(source, source + QStringLiteral("/d0/again")));
    // A relative target is resolved from the link's own folder, so this one means d0/s0/f0.txt.
    ASSERT_TRUE(QFile::link(QStringLiteral("f0.txt"), source + QStringLiteral("/d0/s0/inside.txt")));

    const auto up = peerMgr().uploadFolders({ source }, peerRoot())[0];
    ASSERT_TRUE(waitUntil([&] { return isFinalState(up->state()); }, 20000));
    EXPECT_EQ(up->state(), QuaymoverState::QS_UPLOADED);
    const QString sent = peer.fx.space + QStringLiteral("/tree");
    // Only the link that stays inside the tree is sent, and it arrives as an ordinary file with
    // the content of f0.txt. The " = " in its entry shows this, since a link would be printed with
    // an arrow.
    EXPECT_EQ(treeOf(sent),
        (QStringList { "/d0", "/d0/s0",
            "/d0/s0/f0.txt = " + QString::fromLatin1(readFile(source + "/d0/s0/f0.txt").toHex()),
            "/d0/s0/f1.txt = " + QString::fromLatin1(readFile(source + "/d0/s0/f1.txt").toHex()),
            "/d0/s0/inside.txt = " + QString::fromLatin1(readFile(source + "/d0/s0/f0.txt").toHex()) }));
}

TEST_F(FolderPeerFixture, CancelStopsEitherWayAndARetryFinishes)
{
    makeTree(source, 10, 30);
    // Built with the same arguments as the source, so either direction can be compared with the
    // source at the end.
    makeTree(peer.fx.space + QStringLiteral("/tree"), 10, 30);
    struct Case
    {
        const char* label;
        // A function rather than an item, so that each transfer starts only when its turn in the
        // loop comes.
        std::function<std::shared_ptr<FolderTransferItem>()> start;
        std::function<QString()> target;
    };
    const FileItem remote { FileUri(peerRoot() + QStringLiteral("tree")), true, 0, 0 };
    // The peer's root already holds a folder called tree, so the upload goes to a folder of its
    // own.
    const QString uploadTarget = peerRoot() + QStringLiteral("inbox");
    QDir().mkpath(peer.fx.space + QStringLiteral("/inbox"));
    const Case cases[] = {
        { "upload",
            [&] {
                return std::shared_ptr<FolderTransferItem>(
                    peerMgr().uploadFolders({ source }, uploadTarget)[0]);
            },
            [&] { return peer.fx.space + QStringLiteral("/inbox/tree"); } },
        { "download",
            [&] { return std::shared_ptr<FolderTransferItem>(peerMgr().downloadFolders({ remote })[0]); },
            [&] { return local.downloads + QStringLiteral("tree"); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto item = c.start();
        qint64 lastCurrent = 0;
        bool wentBack = false;
        // Once set, wentBack stays set: progress of 500 followed by 400 marks it, and a later rise
        // does not clear it.
        QObject::connect(item.get(), &QuaymoverItem::changed, [&] {
            wentBack = wentBack || item->current() < lastCurrent;
            lastCurrent = item->current();
        });
        // Waits until the transfer is well under way, 20 of 300 files. The final state is in the
        // condition so that an early failure ends the wait at once.
        ASSERT_TRUE(waitUntil([&] { return item->filesDone() >= 20 || isFinalState(item->state()); }, 60000));
        EXPECT_EQ(item->fileCount(), 300);
        EXPECT_GT(item->progressPercent(), 0);
        item->cancel();
        ASSERT_TRUE(waitUntil([&] { return isFinalState(item->state()); }, 20000));
        // A cancelled transfer ends in the error state, the one a retry starts from.
        EXPECT_EQ(item->state(), QuaymoverState::QS_ERROR);
        const int doneAtCancel = item->filesDone();
        EXPECT_LT(doneAtCancel, 300);
        // Only file entries contain " = ", so folders already created are not counted. One file
        // more than the count is allowed, because a file can be in place before it has been
        // counted.
        const int arrived = int(treeOf(c.target()).filter(QStringLiteral(" = ")).size());
        EXPECT_LE(arrived, doneAtCancel + 1) << "nothing after the cancel";

        // The retry may begin its count below the old value, so the comparison starts again from
        // zero. Within each of the two runs progress still must not fall.
        lastCurrent = 0;
        peerMgr().retry(item);
        // Waits for success, not for any final state: the item is in the error state from the
        // cancel, and a wait for a final state could end before the retry has begun.
        ASSERT_TRUE(waitUntil(
            [&] {
                return item->state() == QuaymoverState::QS_DOWNLOADED
                    || item->state() == QuaymoverState::QS_UPLOADED;
            },
            60000));
        EXPECT_EQ(item->filesDone(), 300);
        EXPECT_EQ(item->current(), item->total());
        EXPECT_FALSE(wentBack);
        // The finished tree must match exactly, so the interrupted run may leave no partial or
        // extra file behind.
        EXPECT_EQ(treeOf(c.target()), treeOf(source));
    }
}

namespace {
// This device against a scripted peer whose listings the test writes.
struct HostilePeerFixture : ::testing::Test
{
    // The members build on each other downwards: the folder for prefs, prefs and clock for the
    // password manager, and that for the local side.
    QTemporaryDir keys;
    FakeClock clock;
    SharePreferenceUtils prefs { keys.filePath(QStringLiteral("prefs.json")) };
    NodePwdMgr pwdMgr { prefs, clock, DataProtectUtils(QStringLiteral("wharfline.local.storage.key.v1.0")),
        [] { return kOwn; } };
    LocalSide local { pwdMgr };
    FakeHttpServer server { QStringLiteral("127.0.14.2") };
    // Listed folder uri -> its entries as (uri, isDir).
    QHash<QString, QList<std::pair<QString, bool>>> listings;
    int downloads = 0;

    void SetUp() override
    {
        // Every path but the download one is answered as a listing. A folder uri without an entry
        // in listings gets an empty array with code 200, so an unscripted folder looks empty, not
        // missing.
        server.setHandler([this](const FakeHttpServer::Request& request, QTcpSocket& socket) {
            if (request.path == "/filemgr/downloadFile") {
                // Counts requests for file content, which lets a test show that a refused tree
                // never got that far.
                ++downloads;
                FakeHttpServer::answer(200, "OK", "x")(request, socket);
                return;
            }
            const QString uri
                = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("uri")).toString();
            nlohmann::ordered_json data = nlohmann::ordered_json::array();
            // Files are announced with size 1, which matches the single byte "x" that a download
            // returns.
            for (const auto& [entry, isDir] : listings.value(uri))
                data.push_back(FileItem { FileUri(entry), isDir, isDir ? 0 : 1, 0 }.toJson());
            const nlohmann::ordered_json envelope { { "code", 200 }, { "message", "" }, { "data", data } };
            FakeHttpServer::answer(200, "OK", QByteArray::fromStdString(envelope.dump()))(request, socket);
        });
    }
    NodeQuaymoverMgr& peerMgr()
    {
        return local.mgrs.getTransferMgr(nodeAt(QStringLiteral("peer"), server.url()));
    }
};
}

TEST_F(HostilePeerFixture, NamesThatAreNotOnePlainComponentRefuseTheTreeBeforeAnythingIsWritten)
{
    using Listing = QHash<QString, QList<std::pair<QString, bool>>>;
    struct Case
    {
        const char* label;
        QString top;
        Listing listings;
        bool refused;
    };
    // The first row has to succeed. Without it, a fake that broke every transfer would make all
    // the refusals below pass. In the other rows an entry is not the listed folder's uri plus one
    // usable name: it climbs with dots, holds a separator, is empty, is a Windows device name or
    // belongs to another folder. The last two put the bad name in a subfolder and in the requested
    // folder itself.
    const Case cases[] = {
        { "plain names (the fake speaks the wire)", "sd:/top",
            { { "sd:/top", { { "sd:/top/sub", true }, { "sd:/top/a.txt", false } } },
                { "sd:/top/sub", { { "sd:/top/sub/b.txt", false } } } },
            false },
        { "dot-dot folder", "sd:/top", { { "sd:/top", { { "sd:/top/..", true } } } }, true },
        { "dot folder", "sd:/top", { { "sd:/top", { { "sd:/top/.", true } } } }, true },
        { "dot-dot in a file's path", "sd:/top", { { "sd:/top", { { "sd:/top/../evil.txt", false } } } },
            true },
        { "slash inside a name", "sd:/top", { { "sd:/top", { { "sd:/top/a/b.txt", false } } } }, true },
        { "backslashes", "sd:/top", { { "sd:/top", { { "sd:/top/..\\..\\evil.txt", false } } } }, true },
        { "backslash in a plain name", "sd:/top", { { "sd:/top", { { "sd:/top/a\\b.txt", false } } } },
            true },
        { "empty name", "sd:/top", { { "sd:/top", { { "sd:/top/", false } } } }, true },
        { "device name", "sd:/top", { { "sd:/top", { { "sd:/top/CON", false } } } }, true },
        { "entry of another folder", "sd:/top", { { "sd:/top", { { "sd:/elsewhere/x.txt", false } } } },
            true },
        { "dot-dot one level down", "sd:/top",
            { { "sd:/top", { { "sd:/top/sub", true } } }, { "sd:/top/sub", { { "sd:/top/sub/..", true } } } },
            true },
        { "dot-dot as the folder itself", "sd:/a/..", { { "sd:/a/..", {} } }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The handler reads this member at each request, so it must be set before the download
        // starts.
        listings = c.listings;
        downloads = 0;
        // Covers the whole temporary folder, not just the downloads, so a file written outside the
        // target would show as well.
        const QStringList before = snapshot(local.env.dir.path());
        const auto item = peerMgr().downloadFolders({ FileItem { FileUri(c.top), true, 0, 0 } })[0];
        ASSERT_TRUE(waitUntil([&] { return isFinalState(item->state()); }, 10000));
        if (!c.refused) {
            EXPECT_EQ(item->state(), QuaymoverState::QS_DOWNLOADED);
            // 78 is the hex form of the byte "x" that the fake serves for each file.
            EXPECT_EQ(treeOf(item->localPath()), (QStringList { "/a.txt = 78", "/sub", "/sub/b.txt = 78" }));
            // Frees the name, so this row leaves no tree behind for the following ones.
            QDir(item->localPath()).removeRecursively();
            continue;
        }
        EXPECT_EQ(item->state(), QuaymoverState::QS_ERROR);
        EXPECT_EQ(downloads, 0);
        // Not even a folder may remain. In the row with the bad name one level down, the valid
        // "sub" must not have been created either, so the full tree has to be checked before the
        // first write.
        EXPECT_EQ(snapshot(local.env.dir.path()), before);
    }
}
