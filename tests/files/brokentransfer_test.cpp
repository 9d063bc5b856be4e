#include "core/errorreporter.h"
#include "core/sharepreferenceutils.h"
#include "files/filedownloaditem.h"
#include "files/fileuploaditem.h"
#include "files/httpfiletransferclient.h"
#include "files/nodequaymovermgr.h"
#include "files/nodequaymovermgrs.h"
#include "peers/httpclients.h"
#include "server/nodepwdmgr.h"
#include "tests/files/filestestenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
// A peer that breaks each transfer's connection once a share of it has gone
// through: a download gets its full length announced and only that share of
// the bytes; an upload is read up to that share of its body, then reset.
// With `whole` set it serves normally. It knows only the routes of older
// nodes: a download cannot be continued, so nothing of it is kept.
class BreakingPeer : public QObject
{
public:
    QByteArray file;
    int tenths = 0;
    bool whole = false;
    // Instead of breaking off at the share, go quiet: stop reading an
    // upload, stop sending a download, and keep the connection open.
    bool stall = false;
    QByteArray uploaded; // the last complete upload body

    BreakingPeer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress(QStringLiteral("127.0.0.80")), 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
            }
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.80:%1").arg(m_server.serverPort()); }

private:
    void onData(QTcpSocket* socket)
    {
        if (socket->property("stalled").toBool())
            return;
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        socket->setProperty("buffer", buffer);
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0 || socket->property("answered").toBool())
            return;
        const QByteArray head = buffer.left(headerEnd).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qint64 length
            = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        const QByteArray body = buffer.mid(headerEnd + 4);
        if (head.startsWith("post /filemgr/uploadfile")) {
            if (stall) {
                // Qt's own buffer stops taking bytes, then the kernel's fill
                // up and the sender can send no more.
                socket->setReadBufferSize(64 * 1024);
                socket->setProperty("stalled", true);
                return;
            }
            if (!whole && body.size() >= length * tenths / 10) {
                socket->setProperty("answered", true);
                socket->abort();
                return;
            }
            if (body.size() < length)
                return;
            uploaded = body;
            answer(socket, R"({"code":200,"message":"","data":""})");
            return;
        }
        if (body.size() < length)
            return;
        if (!head.startsWith("post /filemgr/downloadfile ")) {
            socket->setProperty("answered", true);
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 14\r\n\r\nPage not found");
            socket->disconnectFromHost();
            return;
        }
        socket->setProperty("answered", true);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
            + QByteArray::number(file.size()) + "\r\n\r\n");
        socket->write(whole ? file : file.left(file.size() * tenths / 10));
        if (!stall)
            socket->disconnectFromHost();
    }
    static void answer(QTcpSocket* socket, const QByteArray& json)
    {
        socket->setProperty("answered", true);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(json.size()) + "\r\n\r\n" + json);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
};

// This node's transfers with the breaking peer; a transfer that sees no
// byte move for transferIdleMs fails.
template <int transferIdleMs> struct PeerTransfers
{
    FilesTestEnv env;
    BreakingPeer peer;
    SharePreferenceUtils prefs { env.dir.filePath(QStringLiteral("prefs.json")) };
    NodePwdMgr pwdMgr { prefs, env.clock,
        DataProtectUtils(QStringLiteral("wharfline.local.storage.key.v1.0")),
        [] { return QStringLiteral("own"); } };
    HttpClients clients { transferIdleMs };
    HttpFileTransferClient client { NodeCallContext { clients, pwdMgr, env.clock },
        [] { return QStringLiteral("sending-node"); } };
    NodeQuaymoverMgrs mgrs { { client, env.fileMgr, env.saveDirMgr, env.clock }, [] {
                                TransferNode own;
                                own.nodeUuid = QStringLiteral("own");
                                return own;
                            } };
    QString folder = env.saveDirMgr.getBySdId(SaveDirMgr::kDefaultSdId)->getPath();

    NodeQuaymoverMgr& peerMgr()
    {
        TransferNode node;
        node.nodeUuid = QStringLiteral("peer");
        node.nodeAddress = peer.address();
        return mgrs.getTransferMgr(node);
    }
    void makeFile(qsizetype size)
    {
        for (qsizetype i = 0; i < size; ++i)
            peer.file.append(char('a' + i % 26));
    }
};

struct BrokenTransferFixture : PeerTransfers<HttpClients::kTransferIdleMs>, ::testing::TestWithParam<int>
{
    void SetUp() override
    {
        peer.tenths = GetParam();
        makeFile(256 * 1024);
    }
};

struct StalledPeer : PeerTransfers<600>, ::testing::Test
{
    static constexpr int kBoundMs = 20000;
};
}

// The peer stops taking or giving bytes mid-way and keeps the connection:
// the transfer fails after the idle limit, saying the peer does not answer,
// and the item can be tried again.
TEST_F(StalledPeer, UploadAndDownloadFailAsNotResponding)
{
    peer.stall = true;
    peer.tenths = 3;
    // More than the loopback's socket buffers hold on both sides.
    makeFile(32 * 1024 * 1024);
    const QString local = env.dir.filePath(QStringLiteral("send.bin"));
    writeFile(local, peer.file);
    const FileItem remote { FileUri(QStringLiteral("sd:/a.bin")), false, peer.file.size(), 0 };
    const std::shared_ptr<QuaymoverItem> items[] = {
        std::make_shared<FileUploadItem>(peerMgr(), env.clock.nowMs(), local, QStringLiteral("sd:/")),
        peerMgr().getDownloadItems({ remote }, {})[0],
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item->getFilename().toStdString());
        QElapsedTimer took;
        took.start();
        startDetached(item->start());
        ASSERT_TRUE(waitUntil([&] { return isFinalState(item->state()); }, kBoundMs));
        EXPECT_EQ(item->state(), QuaymoverState::QS_ERROR);
        EXPECT_EQ(item->failure(), TransferFailure::NoResponse);
        EXPECT_GT(item->current(), 0) << "it had started moving";
        EXPECT_GE(took.elapsed(), 600);
        EXPECT_TRUE(item->prepareRetry());
    }
}

TEST_P(BrokenTransferFixture, BrokenDownloadKeepsTheOldFileAndARetrySucceeds)
{
    writeFile(folder + QStringLiteral("a.bin"), "old");
    const FileItem remote { FileUri(QStringLiteral("sd:/a.bin")), false, peer.file.size(), 0 };
    auto broken = peerMgr().getDownloadItems({ remote }, {})[0];
    runTask(broken->start());
    EXPECT_EQ(broken->state(), QuaymoverState::QS_ERROR);
    EXPECT_EQ(readFile(folder + QStringLiteral("a.bin")), "old");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("a.bin") })
        << "nothing half-written is left beside it";

    peer.whole = true;
    auto retry = peerMgr().getDownloadItems({ remote }, {})[0];
    runTask(retry->start());
    EXPECT_EQ(retry->state(), QuaymoverState::QS_DOWNLOADED);
    EXPECT_EQ(readFile(folder + QStringLiteral("a.bin")), peer.file);
}

TEST_P(BrokenTransferFixture, BrokenUploadEndsInErrorAndARetrySucceeds)
{
    const QString local = env.dir.filePath(QStringLiteral("send.bin"));
    writeFile(local, peer.file);
    auto broken
        = std::make_shared<FileUploadItem>(peerMgr(), env.clock.nowMs(), local, QStringLiteral("sd:/"));
    runTask(broken->start());
    EXPECT_EQ(broken->state(), QuaymoverState::QS_ERROR);
    EXPECT_TRUE(peer.uploaded.isEmpty());

    peer.whole = true;
    auto retry
        = std::make_shared<FileUploadItem>(peerMgr(), env.clock.nowMs(), local, QStringLiteral("sd:/"));
    runTask(retry->start());
    EXPECT_EQ(retry->state(), QuaymoverState::QS_UPLOADED);
    EXPECT_TRUE(peer.uploaded.contains(peer.file));
}

// Every tenth of the transfer, from before the first byte to the last one.
INSTANTIATE_TEST_SUITE_P(EveryTenth, BrokenTransferFixture, ::testing::Range(0, 10));
