/*
 * Breaks, changes and restarts file transfers between this node's items and a peer on loopback
 * addresses, and checks that a file lands only whole and identical. The items' traffic passes
 * through a proxy that cuts the connection or runs a hook at a chosen byte count, and whose
 * counters show how much travelled again. The proxy has to be set up before the transfer starts,
 * and its counters reset before the retry that is measured. The route tests skip proxy and items
 * and post to a node directly.
 */
#include "files/filedownloaditem.h"
#include "files/fileuploaditem.h"
#include "files/httpfiletransferclient.h"
#include "files/nodequaymovermgr.h"
#include "files/nodequaymovermgrs.h"
#include "files/sha256stream.h"
#include "files/transferhistory.h"
#include "peers/httpclients.h"
#include "tests/support/randombytes.h"
#include "tests/files/fileroutesfixture.h"
#include "tests/files/filestestenv.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace {
QByteArray sha256Hex(const QByteArray& bytes)
{
    Sha256Stream hash;
    hash.add(bytes.constData(), bytes.size());
    return hash.hexDigest();
}

// Between the client and the peer: forwards both ways, counts the bytes,
// and can cut the connection of a continued download once a given number
// of its answer bytes went through (or run a hook at that point), or that
// of an upload once a given number of its request bytes did. It can also
// stand for an older peer that lacks the continued uploads.
class CuttingProxy : public QObject
{
public:
    // Counts from the start of the request's answer, headers included, so slightly less of the
    // file gets through. -1 means off, and it goes back to -1 when it fires, so a retry runs
    // uncut.
    qint64 cutAt = -1; // answer bytes of the next continued download
    // Also fires once. The hook runs before the chunk that reaches this mark is forwarded, and has
    // to be set whenever the mark is.
    qint64 hookAt = -1;
    std::function<void()> hook;
    qint64 answered = 0; // all answer bytes since the last reset
    qint64 cutUploadAt = -1; // request bytes of the next upload
    qint64 requested = 0; // all request bytes since the last reset
    // The peer's side of a cut upload stays open, as when the network went
    // away: the peer hears nothing of its end.
    bool cutSilently = false;
    bool withoutUploadOffsets = false;

    CuttingProxy(const QHostAddress& listenAt, QHostAddress upstream, quint16 upstreamPort)
        : m_upstream(std::move(upstream))
        , m_upstreamPort(upstreamPort)
    {
        // Port 0 lets the system choose a free port, which address() then reports.
        EXPECT_TRUE(m_server.listen(listenAt, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_server.nextPendingConnection())
                pair(client);
        });
    }
    QString address() const
    {
        return QStringLiteral("http://%1:%2")
            .arg(m_server.serverAddress().toString())
            .arg(m_server.serverPort());
    }

private:
    // Joins a client's connection to a new one to the peer. The per-request state sits in shared
    // pointers because the handlers of both directions need it: the client side resets it when a
    // request begins, the peer side reads it for the answer. The sockets are children of the proxy
    // and stay until it goes.
    void pair(QTcpSocket* client)
    {
        client->setParent(this);
        auto* upstream = new QTcpSocket(this);
        // Small, so that the peer is held back by what has been forwarded.
        upstream->setReadBufferSize(64 * 1024);
        auto ranged = std::make_shared<bool>(false);
        auto sent = std::make_shared<qint64>(0);
        // Not waited for: what the client sends meanwhile is buffered by the socket until the
        // connection stands.
        upstream->connectToHost(m_upstream, m_upstreamPort);
        auto uploading = std::make_shared<bool>(false);
        auto uploaded = std::make_shared<qint64>(0);
        connect(client, &QTcpSocket::readyRead, upstream,
            [this, client, upstream, ranged, sent, uploading, uploaded] {
                QByteArray data = client->readAll();
                if (data.startsWith("POST ")) {
                    // A connection may carry several requests, so a chunk starting with POST
                    // begins a new count. This needs the request line to arrive whole at the head
                    // of a chunk.
                    const QByteArray line = data.left(data.indexOf('\r'));
                    *ranged = line.contains("downloadFileRange");
                    *sent = 0;
                    *uploading = line.contains("/filemgr/uploadFile");
                    *uploaded = 0;
                    if (withoutUploadOffsets && line.contains("getUploadOffset")) {
                        // Answered here without asking the peer, so this chunk counts in neither
                        // total. The 14 is the length of the text after the blank line.
                        client->write("HTTP/1.1 404 Not Found\r\ncontent-length: 14\r\n\r\nPage not found");
                        return;
                    }
                }
                // With the cut at 1000, 900 bytes through and a chunk of 300, 1200 passes the mark
                // and the chunk is shortened to 100. Request headers and form framing count too,
                // so the peer gets less of the file than the mark says.
                if (*uploading && cutUploadAt >= 0 && *uploaded + data.size() >= cutUploadAt) {
                    data.truncate(cutUploadAt - *uploaded);
                    cutUploadAt = -1;
                    requested += data.size();
                    // What went through still reaches the peer, then the end.
                    upstream->write(data);
                    // Aborting the client below emits disconnected, which would close the peer's
                    // socket as well. Removing the client's connections to it first leaves the
                    // peer waiting.
                    if (cutSilently)
                        disconnect(client, nullptr, upstream, nullptr);
                    else
                        upstream->disconnectFromHost();
                    client->abort();
                    return;
                }
                *uploaded += data.size();
                requested += data.size();
                upstream->write(data);
            });
        connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream, ranged, sent] {
            QByteArray data = upstream->readAll();
            // The same arithmetic as for uploads, but just for answers to downloadFileRange;
            // answers to other requests pass whole and leave cutAt set.
            if (*ranged && cutAt >= 0 && *sent + data.size() >= cutAt) {
                data.truncate(cutAt - *sent);
                cutAt = -1;
                forward(client, data, sent);
                // What went through still reaches the client, then the end.
                client->disconnectFromHost();
                // Unlike the client's orderly close, this drops at once whatever the peer was
                // still sending.
                upstream->abort();
                return;
            }
            if (*ranged && hookAt >= 0 && *sent + data.size() >= hookAt) {
                // Cleared first, so that a hook which lets more data in does not set itself off
                // again.
                hookAt = -1;
                hook();
            }
            forward(client, data, sent);
        });
        // When one side ends, the other is closed after its pending bytes are written.
        connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
    }
    void forward(QTcpSocket* client, const QByteArray& data, const std::shared_ptr<qint64>& sent)
    {
        client->write(data);
        *sent += data.size();
        answered += data.size();
    }

    QTcpServer m_server;
    QHostAddress m_upstream;
    quint16 m_upstreamPort;
};

// A peer serving its file routes on 127.0.12.1 behind a proxy on
// 127.0.12.2, and this node's transfer items that fetch from it.
struct VerifiedDownloadFixture : ::testing::Test
{
    // Members build on those above them: the proxy needs the peer's port, the client the peer's
    // password manager, the managers the client. They are torn down in reverse, so the order
    // matters at both ends.
    FileRoutesFixture peer { QHostAddress(QStringLiteral("127.0.12.1")) };
    CuttingProxy proxy { QHostAddress(QStringLiteral("127.0.12.2")), peer.address, peer.engine->port() };
    FilesTestEnv env;
    HttpClients clients;
    // The peer's own token manager stands in for this node's copy of its
    // password.
    HttpFileTransferClient client { NodeCallContext { clients, peer.pwdMgr, env.clock },
        [] { return QStringLiteral("sending-node"); } };
    NodeQuaymoverMgrs mgrs { { client, env.fileMgr, env.saveDirMgr, env.clock }, [] {
                                TransferNode own;
                                own.nodeUuid = QStringLiteral("this-node");
                                return own;
                            } };
    QString folder = env.saveDirMgr.getBySdId(SaveDirMgr::kDefaultSdId)->getPath();
    QString target = folder + QStringLiteral("a.bin");

    // Makes a download of the peer's a.bin and leaves the start to the test. The node carries the
    // peer's uuid but the proxy's address, which sends the traffic through the proxy.
    std::shared_ptr<FileDownloadItem> item()
    {
        TransferNode node;
        node.nodeUuid = FileRoutesFixture::kOwnUuid;
        node.nodeAddress = proxy.address();
        const FileItem remote { peer.fx.uri(QStringLiteral("/a.bin")), false, 0, 0 };
        auto items = mgrs.getTransferMgr(node).getDownloadItems({ remote }, {});
        return std::static_pointer_cast<FileDownloadItem>(items[0]);
    }
    QString peerFile() const { return peer.fx.space + QStringLiteral("/a.bin"); }
    // What lies on disk, hidden files included; listedBeside() asks the file manager instead and
    // so shows what its callers would be offered.
    QStringList entriesBeside() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }
    QStringList listedBeside()
    {
        QStringList names;
        const auto listing
            = runTask(env.fileMgr.getFileList(FileUri(SaveDirMgr::kDefaultSdId + QStringLiteral(":/"))));
        for (const FileItem& entry : listing.data().value_or(QList<FileItem> {}))
            names.append(entry.uri.getFilename());
        return names;
    }
};

struct ResumeCase
{
    const char* name;
    int cutPercent;
    // The peer's file is replaced by another before the retry.
    bool changedMeanwhile;
};

class ResumedDownload : public VerifiedDownloadFixture, public ::testing::WithParamInterface<ResumeCase>
{
};
}

TEST_P(ResumedDownload, GoesOnFromThePartAndEndsIdentical)
{
    constexpr qsizetype kSize = 8 * 1024 * 1024;
    const QByteArray original = randomBytes(kSize, 1);
    writeFile(peerFile(), original);
    // Something to lose: the old file must stand untouched until the new one is complete.
    writeFile(target, "old");
    // For 30 percent this is 8388608 * 30 / 100 = 2516582 answer bytes.
    proxy.cutAt = kSize * GetParam().cutPercent / 100;
    auto download = item();
    runTask(download->start());
    ASSERT_EQ(download->state(), QuaymoverState::QS_ERROR);
    EXPECT_EQ(readFile(target), "old");
    const QStringList beside = entriesBeside();
    ASSERT_EQ(beside.size(), 2) << beside.join(QLatin1Char(' ')).toStdString();
    const QString part = folder + (beside[0] == QStringLiteral("a.bin") ? beside[1] : beside[0]);
    const qint64 kept = QFileInfo(part).size();
    // Five points of slack, as the headers count towards the cut but are not in the part: cut at
    // 30, more than 25 percent must be on disk.
    EXPECT_GT(kept, kSize * (GetParam().cutPercent - 5) / 100);
    EXPECT_EQ(listedBeside(), QStringList { QStringLiteral("a.bin") })
        << "a part file is not offered as a file";

    QByteArray expected = original;
    if (GetParam().changedMeanwhile) {
        // Different bytes and another length, so the old part joined to the new rest could not
        // pass.
        expected = randomBytes(kSize + 4096, 2);
        writeFile(peerFile() + QStringLiteral(".new"), expected);
        // QFile::rename() does not overwrite, so the old file has to go first.
        ASSERT_TRUE(QFile::remove(peerFile()));
        ASSERT_TRUE(QFile::rename(peerFile() + QStringLiteral(".new"), peerFile()));
    }
    proxy.answered = 0;
    runTask(download->start());
    EXPECT_EQ(download->state(), QuaymoverState::QS_DOWNLOADED);
    EXPECT_TRUE(readFile(target) == expected) << "the file differs from the peer's";
    EXPECT_EQ(entriesBeside(), QStringList { QStringLiteral("a.bin") });
    // The counter includes headers, so a full resend is at least the file's size, and a resumed
    // one is allowed 64 KiB on top of the missing rest.
    if (GetParam().changedMeanwhile)
        EXPECT_GE(proxy.answered, expected.size()) << "another version starts over";
    else
        EXPECT_LT(proxy.answered, kSize - kept + 64 * 1024) << "only the rest travels again";
    // Progress has to include the kept part; counting the retry's bytes alone would end short of
    // the total.
    EXPECT_EQ(download->current(), download->total());
}

INSTANTIATE_TEST_SUITE_P(Breaks, ResumedDownload,
    ::testing::Values(ResumeCase { "at30", 30, false }, ResumeCase { "at90", 90, false },
        ResumeCase { "at30ThenChanged", 30, true }),
    [](const auto& info) { return std::string(info.param.name); });

// The program is killed while a download runs: the kept list already holds
// the part and its version, so the next start lists the item paused and
// resuming it sends only the rest.
TEST_F(VerifiedDownloadFixture, DownloadLeftRunningGoesOnAfterARestart)
{
    constexpr qsizetype kSize = 8 * 1024 * 1024;
    const QByteArray content = randomBytes(kSize, 7);
    writeFile(peerFile(), content);
    const QString kept = env.dir.filePath(QStringLiteral("transfers.sqlite"));
    TransferHistory history;
    ASSERT_TRUE(history.open(kept));
    mgrs.useHistory(history);
    auto download = item();
    // What the file holds at 40 %, as a kill would leave it, read through a
    // connection of its own; then the run is stopped.
    QList<TransferHistory::Entry> atKill;
    proxy.hookAt = kSize * 4 / 10;
    // Reads before cancelling, since the cancel may alter the entry and the snapshot must show the
    // list as it stood mid-run.
    proxy.hook = [&] {
        TransferHistory reader;
        if (reader.open(kept))
            atKill = reader.load();
        download->cancel();
    };
    runTask(download->start());
    ASSERT_EQ(atKill.size(), 1);
    // A running download is already on record as paused, so nothing has to be written at the
    // moment of the kill.
    EXPECT_EQ(atKill[0].failure, TransferFailure::Paused);
    EXPECT_FALSE(atKill[0].version.isEmpty()) << "the version is on record before the download ends";
    EXPECT_FALSE(atKill[0].partPath.isEmpty());
    const qint64 partBytes = QFileInfo(atKill[0].partPath).size();
    ASSERT_GT(partBytes, 0);

    // A fresh list with just the snapshot, because the run behind the first one went on to the
    // cancel.
    TransferHistory afterKill;
    ASSERT_TRUE(afterKill.open(env.dir.filePath(QStringLiteral("after-kill.sqlite"))));
    ASSERT_TRUE(afterKill.save(atKill[0]));
    // Stands for the program after its restart: new managers that know the item only through the
    // list.
    NodeQuaymoverMgrs restarted { { client, env.fileMgr, env.saveDirMgr, env.clock },
        [] { return TransferNode(); } };
    restarted.useHistory(afterKill);
    const auto listed = restarted.getAllTransferItems();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(listed[0]->isPaused());
    EXPECT_EQ(restarted.partFilesInUse(), QSet<QString> { atKill[0].partPath });
    proxy.answered = 0;
    TransferNode node;
    node.nodeUuid = FileRoutesFixture::kOwnUuid;
    node.nodeAddress = proxy.address();
    restarted.resumePaused(node);
    // Both conditions are needed: before the resume takes hold, the item is not running but still
    // paused.
    ASSERT_TRUE(waitUntil([&] { return !listed[0]->isRunning() && !listed[0]->isPaused(); }, 10000));
    EXPECT_EQ(listed[0]->state(), QuaymoverState::QS_DOWNLOADED);
    EXPECT_TRUE(readFile(target) == content) << "the file differs from the peer's";
    EXPECT_LT(proxy.answered, kSize - partBytes + 64 * 1024) << "only the rest travels again";
    EXPECT_FALSE(listed[0]->startedOver());
    EXPECT_EQ(entriesBeside(), QStringList { QStringLiteral("a.bin") });
}

TEST_F(VerifiedDownloadFixture, DeletingABrokenItemRemovesItsPart)
{
    writeFile(peerFile(), randomBytes(1024 * 1024, 3));
    proxy.cutAt = 512 * 1024;
    auto download = item();
    runTask(download->start());
    ASSERT_EQ(download->state(), QuaymoverState::QS_ERROR);
    // No target existed beforehand, so the single entry is the part.
    ASSERT_EQ(entriesBeside().size(), 1);
    download->owner().deleteFileItem(download);
    EXPECT_TRUE(entriesBeside().isEmpty());
}

TEST_F(VerifiedDownloadFixture, CancelledDownloadKeepsItsPartForARetryUntilRemoved)
{
    const QByteArray content = randomBytes(4 * 1024 * 1024, 4);
    writeFile(peerFile(), content);
    writeFile(target, "old");
    auto download = item();
    proxy.hookAt = 1024 * 1024;
    proxy.hook = [&] { download->cancel(); };
    runTask(download->start());
    EXPECT_EQ(download->state(), QuaymoverState::QS_ERROR);
    EXPECT_EQ(download->failure(), TransferFailure::Cancelled);
    EXPECT_EQ(entriesBeside().size(), 2) << "the target and the part";
    EXPECT_EQ(readFile(target), "old");

    runTask(download->start());
    EXPECT_EQ(download->failure(), TransferFailure::Cancelled) << "a cancelled one starts only as a retry";
    proxy.hook = nullptr;
    proxy.answered = 0;
    ASSERT_TRUE(download->prepareRetry());
    runTask(download->start());
    ASSERT_EQ(download->state(), QuaymoverState::QS_DOWNLOADED);
    EXPECT_EQ(readFile(target), content);
    EXPECT_LT(proxy.answered, qint64(content.size())) << "the retry went on from the part";
    EXPECT_EQ(entriesBeside(), QStringList { QStringLiteral("a.bin") });

    // Cancelled again in a new run, then removed: nothing stays beside.
    auto again = item();
    proxy.hookAt = 1024 * 1024;
    proxy.hook = [&] { again->cancel(); };
    runTask(again->start());
    ASSERT_EQ(entriesBeside().size(), 2);
    // Removing must take the new part but leave the file that finished earlier.
    again->owner().removeItem(again);
    EXPECT_EQ(entriesBeside(), QStringList { QStringLiteral("a.bin") });
}

struct UploadCase
{
    const char* name;
    int cutPercent;
    // The local file is replaced by another before the retry.
    bool changedMeanwhile;
    // The peer lacks the continued uploads.
    bool olderPeer;
    // The peer does not hear of the cut (CuttingProxy::cutSilently).
    bool silent = false;
};

class ResumedUpload : public VerifiedDownloadFixture, public ::testing::WithParamInterface<UploadCase>
{
};

// An upload that broke off goes on from what the peer kept of it, hidden
// away from the target folder; the file lands there only whole and as it
// is here. Another version of the file, or a peer without the continued
// uploads, gets the whole file; nothing stays behind at the peer.
TEST_P(ResumedUpload, GoesOnFromWhatThePeerKeptAndLandsIdentical)
{
    constexpr qsizetype kSize = 8 * 1024 * 1024;
    const QString source = env.dir.filePath(QStringLiteral("up.bin"));
    QByteArray content = randomBytes(kSize, 21);
    writeFile(source, content);
    const QString incoming = peer.incoming.folder();
    // Total size of what the peer holds of unfinished uploads, hidden files included, so an empty
    // folder gives 0.
    const auto keptAtPeer = [&] {
        const QDir folder(incoming);
        qint64 bytes = 0;
        for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::Hidden))
            bytes += file.size();
        return bytes;
    };
    // The upload gets going within getAndUploadFiles(), with no start() call from here, so the
    // proxy must be set up before that.
    proxy.withoutUploadOffsets = GetParam().olderPeer;
    proxy.cutSilently = GetParam().silent;
    proxy.cutUploadAt = kSize * GetParam().cutPercent / 100;
    TransferNode node;
    node.nodeUuid = FileRoutesFixture::kOwnUuid;
    node.nodeAddress = proxy.address();
    NodeQuaymoverMgr& mgr = mgrs.getTransferMgr(node);
    const auto upload = mgr.getAndUploadFiles({ source }, peer.fx.uri(QStringLiteral("/")).uri())[0];
    ASSERT_TRUE(waitUntil([&] { return isFinalState(upload->state()); }, 10000));
    ASSERT_EQ(upload->state(), QuaymoverState::QS_ERROR);
    EXPECT_FALSE(QFileInfo::exists(peer.fx.space + QStringLiteral("/up.bin"))) << "nothing lands part way";
    const qint64 kept = keptAtPeer();
    if (GetParam().olderPeer) {
        EXPECT_EQ(kept, 0) << "the old upload keeps nothing";
    } else {
        // The peer notices the hang-up at once and drops what it had not
        // read yet: it keeps what it wrote, no more than went through.
        EXPECT_GT(kept, 0);
        EXPECT_LE(kept, kSize * GetParam().cutPercent / 100);
    }

    if (GetParam().changedMeanwhile) {
        content = randomBytes(kSize, 22);
        writeFile(source, content);
    }
    proxy.requested = 0;
    // The item still stands in QS_ERROR here, which is a final state. The wait after this needs
    // retry() to have left it on return, or it could end on the old state.
    mgr.retry(upload);
    ASSERT_TRUE(waitUntil([&] { return isFinalState(upload->state()); }, 10000));
    EXPECT_EQ(upload->state(), QuaymoverState::QS_UPLOADED);
    EXPECT_TRUE(readFile(peer.fx.space + QStringLiteral("/up.bin")) == content) << "not the file sent";
    EXPECT_EQ(keptAtPeer(), 0) << "nothing stays behind at the peer";
    EXPECT_EQ(
        QDir(peer.fx.space).entryList({ QStringLiteral(".*") }, QDir::Files | QDir::Hidden), QStringList());
    // At the 90 percent cut 7549747 request bytes went through, so if the peer kept nearly all of
    // them about 840000 remain, plus 64 KiB of room for headers and form framing.
    if (GetParam().changedMeanwhile || GetParam().olderPeer)
        EXPECT_GE(proxy.requested, kSize) << "the whole file travels";
    else
        EXPECT_LT(proxy.requested, kSize - kept + 64 * 1024) << "only the rest travels again";
}

INSTANTIATE_TEST_SUITE_P(Breaks, ResumedUpload,
    ::testing::Values(UploadCase { "at30", 30, false, false }, UploadCase { "at90", 90, false, false },
        UploadCase { "at30ThenChanged", 30, true, false }, UploadCase { "at30OlderPeer", 30, false, true },
        UploadCase { "at60PeerHearsNoEnd", 60, false, false, true }),
    [](const auto& info) { return std::string(info.param.name); });

// The peer's file changes while it is being sent: whether it is replaced
// (the answer goes on with the old content) or rewritten in place where it
// was already sent (the answer mixes two versions), what arrived is not the
// peer's file.
TEST_F(VerifiedDownloadFixture, FileChangedDuringTheDownloadIsNotKept)
{
    struct Change
    {
        const char* name;
        std::function<void(const QString& path)> apply;
    };
    // Large enough that most of it has yet to pass the proxy when the change comes at a twentieth,
    // after 1258291 answer bytes.
    constexpr qsizetype kSize = 24 * 1024 * 1024;
    const Change changes[] = {
        { "replaced",
            [](const QString& path) {
                writeFile(path + QStringLiteral(".new"), randomBytes(kSize, 6));
                QFile::remove(path);
                QFile::rename(path + QStringLiteral(".new"), path);
            } },
        { "rewritten in place",
            [](const QString& path) {
                QFile file(path);
                // ReadWrite keeps the content, where WriteOnly would truncate it. The first 64 KiB
                // are overwritten and the size stays the same; the hook comes well after these
                // bytes were sent.
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                file.write(QByteArray(64 * 1024, 'x'));
            } },
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        writeFile(peerFile(), randomBytes(kSize, 5));
        writeFile(target, "old");
        auto download = item();
        proxy.hookAt = kSize / 20;
        proxy.hook = [&] { change.apply(peerFile()); };
        runTask(download->start(), 30000);
        EXPECT_EQ(download->state(), QuaymoverState::QS_ERROR);
        EXPECT_EQ(readFile(target), "old");
        EXPECT_EQ(entriesBeside(), QStringList { QStringLiteral("a.bin") }) << "a damaged part is not kept";

        // The hook has fired and is off, so the peer's file now holds still; with no part kept,
        // this fetches it from the start.
        runTask(download->start(), 30000);
        EXPECT_EQ(download->state(), QuaymoverState::QS_DOWNLOADED);
        // Compared with the file as the change left it, which differs between the two cases.
        EXPECT_TRUE(readFile(target) == readFile(peerFile()));
    }
}

// The additions as other nodes' clients see them, straight on the routes.
struct AddedRoutes : ::testing::Test
{
    FileRoutesFixture node { QHostAddress(QStringLiteral("127.0.12.3")) };
    // Sixteen bytes, so that offset 10 leaves abcdef, 16 is the end and 17 lies beyond it.
    QByteArray content = "0123456789abcdef";

    void SetUp() override { writeFile(node.fx.space + QStringLiteral("/f.bin"), content); }
    // The offset is passed as json rather than a number so that tests can send wrong types;
    // nullopt leaves the key out. Callers overwrite single fields of the result to spoil them.
    nlohmann::ordered_json body(std::optional<nlohmann::ordered_json> offset, const char* uri = "/f.bin")
    {
        nlohmann::ordered_json json { { "uri", node.fx.uri(QString::fromLatin1(uri)).uri().toStdString() } };
        if (offset)
            json["offset"] = *offset;
        json["apiAuth"] = node.token();
        return json;
    }
    QByteArray etag() { return node.post("downloadFileRange", body(0))->header("etag"); }
};

TEST_F(AddedRoutes, RangeAnswers)
{
    struct Case
    {
        const char* name;
        nlohmann::ordered_json body;
        int status;
        QByteArray contentRange;
        QByteArray payload;
    };
    const QByteArray tag = etag();
    ASSERT_FALSE(tag.isEmpty());
    auto withIfRange = [&](nlohmann::ordered_json json, const QByteArray& value) {
        json["ifRange"] = value.toStdString();
        return json;
    };
    auto withAuth = [&](nlohmann::ordered_json json, nlohmann::ordered_json auth) {
        json["apiAuth"] = std::move(auth);
        return json;
    };
    // 206 means the rest follows from the offset, 200 that the whole file is sent and a client
    // must start over. An offset equal to the size is still valid and gives an empty rest, while
    // 17 or another version's tag gets the whole file. The last index in content-range is
    // inclusive: 10-15 is six bytes.
    const Case cases[] = {
        { "from the start", body(0), 206, "bytes 0-15/16", content },
        { "from the middle", body(10), 206, "bytes 10-15/16", "abcdef" },
        { "same version", withIfRange(body(10), tag), 206, "bytes 10-15/16", "abcdef" },
        { "at the end", body(16), 206, "bytes */16", "" },
        { "past the end", body(17), 200, "", content },
        { "another version", withIfRange(body(10), "\"1-2-3\""), 200, "", content },
        { "no offset", body(std::nullopt), 400, "", "Bad Request" },
        { "negative offset", body(-1), 400, "", "Bad Request" },
        { "offset as text", body(nlohmann::ordered_json("3")), 400, "", "Bad Request" },
        { "wrong password", withAuth(body(0), FileRoutesFixture::wrongToken()), 403, "", "Forbidden" },
        { "uri without colon",
            [&] {
                auto j = body(0);
                j["uri"] = "f.bin";
                return j;
            }(),
            404, "", "Not Found" },
        { "folder", body(0, "/"), 404, "", "Not Found" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = node.post("downloadFileRange", c.body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->header("content-range"), c.contentRange);
        EXPECT_EQ(answer->body, c.payload);
        // Whole-file answers carry the tag too, so a client starting over knows the version it is
        // getting.
        if (c.status / 100 == 2)
            EXPECT_EQ(answer->header("etag"), tag);
    }
    // Valid json but not an object; this is answered as a server error, not as a bad request.
    EXPECT_EQ(node.post("downloadFileRange", QByteArray("[]"))->status, 500);
}

TEST_F(AddedRoutes, HashAnswers)
{
    auto hashOf = [&](nlohmann::ordered_json json) { return envelopeOf(node.post("getFileHash", json)); };
    const QString path = node.fx.space + QStringLiteral("/f.bin");
    EXPECT_EQ(hashOf(body(std::nullopt))["data"], sha256Hex(content).toStdString());
    // Another version of the file, also one of the same size a millisecond
    // later, is hashed anew.
    writeFile(path, "abc");
    EXPECT_EQ(hashOf(body(std::nullopt))["data"],
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Taken before the rewrite and then set one millisecond later, so the two versions share their
    // size and differ in time by a single millisecond. A remembered hash matched by size or whole
    // seconds could return the one for abc.
    const QDateTime modified = QFileInfo(path).lastModified();
    writeFile(path, "abd");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified.addMSecs(1), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(hashOf(body(std::nullopt))["data"], sha256Hex("abd").toStdString());

    auto wrong = body(std::nullopt);
    wrong["apiAuth"] = FileRoutesFixture::wrongToken();
    EXPECT_EQ(hashOf(wrong)["code"], 10000);
    const auto folder = hashOf(body(std::nullopt, "/"));
    EXPECT_EQ(folder["code"], -1);
    EXPECT_EQ(folder["message"], "文件不存在");
    EXPECT_EQ(hashOf({ { "uri", "x:/f.bin" } })["message"], "参数错误");
}

TEST_F(AddedRoutes, UploadWithHashIsKeptOnlyWhenItMatches)
{
    struct Case
    {
        const char* name;
        QByteArray sha256;
        bool afterFile;
        bool stored;
    };
    const QByteArray sent = randomBytes(256 * 1024, 7);
    // Just the hash of this copy is used: the sent bytes stay the same, and one differing bit
    // makes the announced hash wrong, as damage on the way would.
    QByteArray flipped = sent;
    flipped[1000] = char(flipped[1000] ^ 0x01);
    const Case cases[] = {
        { "matching", sha256Hex(sent), false, true },
        { "matching, upper case", sha256Hex(sent).toUpper(), false, true },
        { "a byte flipped on the way", sha256Hex(flipped), false, false },
        { "not a hash", "nonsense", false, false },
        { "after the file: not used", sha256Hex(flipped), true, true },
    };
    const QString stored = node.fx.space + QStringLiteral("/up.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(stored, "old");
        QList<FormPart> parts = node.uploadParts(node.fx.uri(QStringLiteral("/")).uri(), "up.bin", sent);
        // The file is the part at index 2, so inserting at 2 puts the hash before it and at 3
        // behind it. The receiver checks against a hash that came ahead of the file; a later one
        // is ignored, even a wrong one.
        parts.insert(c.afterFile ? 3 : 2, FormPart { "sha256", std::nullopt, c.sha256 });
        const auto answer = envelopeOf(node.upload(parts));
        EXPECT_EQ(answer["code"], c.stored ? 200 : -1);
        if (!c.stored)
            EXPECT_EQ(answer["message"], "文件校验失败");
        EXPECT_TRUE(readFile(stored) == (c.stored ? sent : QByteArray("old")));
    }
    EXPECT_TRUE(QDir(node.fx.space).entryList({ QStringLiteral(".*") }, QDir::Files | QDir::Hidden).isEmpty())
        << "no temporary file is left";
}

TEST_F(VerifiedDownloadFixture, UploadCarriesAHashThatTheReceiverAccepts)
{
    const QString local = env.dir.filePath(QStringLiteral("send.bin"));
    const QByteArray sent = randomBytes(3 * 1024 * 1024 + 5, 8);
    writeFile(local, sent);
    TransferNode node;
    node.nodeUuid = FileRoutesFixture::kOwnUuid;
    node.nodeAddress = proxy.address();
    // Built directly instead of through the manager's upload call, so the test runs the task
    // itself. Were its hash wrong, the receiver would refuse the file and the state would not be
    // QS_UPLOADED.
    auto upload = std::make_shared<FileUploadItem>(
        mgrs.getTransferMgr(node), env.clock.nowMs(), local, peer.fx.uri(QStringLiteral("/")).uri());
    runTask(upload->start());
    EXPECT_EQ(upload->state(), QuaymoverState::QS_UPLOADED);
    EXPECT_TRUE(readFile(peer.fx.space + QStringLiteral("/send.bin")) == sent);
}
