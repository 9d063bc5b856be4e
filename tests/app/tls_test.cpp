#include "tests/support/fakehttpserver.h"
#include "tests/support/nodeprocess.h"
#include "tests/support/testutils.h"

#include "server/quaymovernodecontext.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QUuid>

#include <unistd.h>

namespace {

// Every packet on the loopback interface to or from one address, as
// tcpdump writes it; stopped and read back by bytes().
class LoopbackCapture
{
public:
    explicit LoopbackCapture(const QString& host)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("tcpdump"),
            // Each packet is written as it comes: no block of them is
            // still held when the capture stops.
            { QStringLiteral("-i"), QStringLiteral("lo"), QStringLiteral("--immediate-mode"),
                QStringLiteral("-U"), QStringLiteral("-s"), QStringLiteral("0"), QStringLiteral("-w"),
                m_dir.filePath(QStringLiteral("lo.pcap")), QStringLiteral("host"), host });
    }
    ~LoopbackCapture() { stop(); }

    // tcpdump says so on stderr once it listens.
    bool waitUntilListening()
    {
        return waitUntil(
            [this] {
                m_error += m_process.readAllStandardError();
                return m_error.contains("listening on");
            },
            10000);
    }
    // What is written so far.
    qint64 size() const { return QFileInfo(m_dir.filePath(QStringLiteral("lo.pcap"))).size(); }
    QByteArray bytes()
    {
        stop();
        return fileBytes(m_dir.filePath(QStringLiteral("lo.pcap")));
    }

private:
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        waitUntil([this] { return m_process.state() == QProcess::NotRunning; }, 5000);
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_error;
};

bool canCapture()
{
    return ::geteuid() == 0
        && QProcess::execute(QStringLiteral("tcpdump"), { QStringLiteral("--version") }) == 0;
}

struct Node
{
    QTemporaryDir dir;
    QString ip;
    std::unique_ptr<NodeProcess> process;
    QString id;

    explicit Node(QString address)
        : ip(std::move(address))
    {
    }
    QString folder() const { return dir.path() + QStringLiteral("/file/"); }
    void start(const QStringList& extra)
    {
        process = std::make_unique<NodeProcess>(
            dir.path(), QStringList { QStringLiteral("--interfaces"), QStringLiteral("lo=") + ip } + extra);
        // The TLS port is named right after the address.
        ASSERT_TRUE(process->waitForOutput(QStringLiteral("tls: "))) << qPrintable(process->output());
        id = process->lastValue(QStringLiteral("node id"));
    }
    QString address() const { return process->lastValue(QStringLiteral("address")); }
};
}

// Two nodes with a password: after the connect, which names nothing but the
// node list, the peer's certificate is checked against its password's proof
// and every file byte and name, the shared text and the pushes go over TLS;
// a capture of the loopback traffic never holds them. The peer's certificate replaced, the pinned
// identity refuses it, and nothing goes out in clear instead.
TEST(Tls, FilesGoOverTlsOnlyAndAReplacedCertificateIsRefused)
{
    if (!canCapture())
        GTEST_SKIP() << "needs root and tcpdump to capture the loopback traffic";
    const QByteArray marker = "wharfline-marker-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    const QByteArray uploadMarker = "wharfline-upload-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    const QByteArray textMarker = "wharfline-text-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    Node b(QStringLiteral("127.0.0.61"));
    Node a(QStringLiteral("127.0.0.62"));
    ASSERT_TRUE(putFile(b.folder() + QStringLiteral("secret-name.txt"), "begin " + marker + " end"));
    const QString sent = a.dir.path() + QStringLiteral("/out/upload-name.txt");
    ASSERT_TRUE(putFile(sent, uploadMarker));
    b.start({ QStringLiteral("--node-password"), QStringLiteral("pb"), QStringLiteral("--share-text"),
        QString::fromLatin1(textMarker) });
    const QString tlsLine = b.process->lastValue(QStringLiteral("tls"));
    ASSERT_FALSE(tlsLine.isEmpty()) << qPrintable(b.process->output());

    LoopbackCapture capture(b.ip);
    ASSERT_TRUE(capture.waitUntilListening());
    a.start({ QStringLiteral("--connect"), b.address() + QStringLiteral("=pb"), QStringLiteral("--download"),
        QStringLiteral("sddefault:/secret-name.txt"), QStringLiteral("--upload"),
        sent + QStringLiteral("=sddefault:"), QStringLiteral("--sync-share") });
    ASSERT_TRUE(a.process->waitForOutput(QStringLiteral("shared text: "), 30000))
        << qPrintable(a.process->output());
    const QString output = a.process->output();
    EXPECT_TRUE(output.contains(QStringLiteral("tls peer: %1 encrypted").arg(b.id))) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("download sddefault:/secret-name.txt: done")))
        << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("upload %1: done").arg(sent))) << qPrintable(output);
    EXPECT_EQ(fileBytes(a.folder() + QStringLiteral("secret-name.txt")), "begin " + marker + " end");
    EXPECT_EQ(fileBytes(b.folder() + QStringLiteral("upload-name.txt")), uploadMarker);
    EXPECT_EQ(a.process->lastValue(QStringLiteral("shared text")), QString::fromLatin1(textMarker));
    // A round of node-list pushes goes by too: the only traffic once the
    // script is done.
    const qint64 afterScript = capture.size();
    EXPECT_TRUE(waitUntil([&] { return capture.size() > afterScript + 1000; }, 15000)) << "no push went by";
    a.process.reset();
    const QByteArray traffic = capture.bytes();
    // The capture saw the plain part of the exchange...
    EXPECT_TRUE(traffic.contains("GET /tlsInfo")) << traffic.size() << " bytes captured";
    EXPECT_TRUE(traffic.contains("POST /connect"));
    // ...and none of the files, their names, or the pushes.
    EXPECT_FALSE(traffic.contains(marker));
    EXPECT_FALSE(traffic.contains(uploadMarker));
    EXPECT_FALSE(traffic.contains(textMarker));
    EXPECT_FALSE(traffic.contains("secret-name"));
    EXPECT_FALSE(traffic.contains("upload-name"));
    EXPECT_FALSE(traffic.contains("/syncTransferNodeContext"));
    EXPECT_FALSE(traffic.contains("/filemgr/"));

    // B comes back with another certificate at the same address.
    b.process.reset();
    ASSERT_TRUE(QFile::remove(b.dir.path() + QStringLiteral("/node-tls.key")));
    b.start({ QStringLiteral("--node-password"), QStringLiteral("pb") });
    ASSERT_NE(b.process->lastValue(QStringLiteral("tls")), tlsLine);
    LoopbackCapture again(b.ip);
    ASSERT_TRUE(again.waitUntilListening());
    a.start({ QStringLiteral("--connect"), b.address() + QStringLiteral("=pb") });
    ASSERT_TRUE(a.process->waitForOutput(QStringLiteral("connect ") + b.address(), 20000))
        << qPrintable(a.process->output());
    EXPECT_TRUE(a.process->waitForOutput(QStringLiteral("tls peer: %1 changed").arg(b.id), 10000))
        << qPrintable(a.process->output());
    EXPECT_FALSE(a.process->output().contains(QStringLiteral("连接成功"))) << qPrintable(a.process->output());
    a.process.reset();
    const QByteArray refused = again.bytes();
    EXPECT_TRUE(refused.contains("GET /tlsInfo")) << refused.size() << " bytes captured";
    EXPECT_FALSE(refused.contains("POST /connect"));
    EXPECT_FALSE(refused.contains("apiAuth"));
}

// A node that knows no "/tlsInfo" (answered by the test, the way older
// nodes answer) is spoken to in clear: connect, pushes and transfers.
TEST(Tls, APeerWithoutTlsIsSpokenToInClear)
{
    FakeHttpServer old(QStringLiteral("127.0.0.63"));
    TransferNode self { QStringLiteral("old"), old.url(), true, true,
        QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("linux"),
        QStringLiteral("linux") };
    const auto wrap = std::make_shared<TransferNodeWrap>();
    *wrap->transferNode = self;
    const QByteArray list = QByteArray::fromStdString(QuaymoverNodeContext { { wrap } }.toJson().dump());
    // "/connect" carries the list under "nodeList", a push answers it alone.
    const QByteArray connectEnvelope = R"({"code":200,"message":"","data":{"nodeList":)" + list + "}}";
    const QByteArray syncEnvelope = R"({"code":200,"message":"","data":)" + list + "}";
    QList<QByteArray> paths;
    QByteArray uploaded;
    old.setHandler([&](const FakeHttpServer::Request& request, QTcpSocket& socket) {
        paths.append(request.path);
        if (request.path == "/connect") {
            socket.write(FakeHttpServer::response(200, "OK", connectEnvelope));
        } else if (request.path == "/syncTransferNodeContext") {
            socket.write(FakeHttpServer::response(200, "OK", syncEnvelope));
        } else if (request.path == "/filemgr/downloadFile") {
            socket.write(FakeHttpServer::response(200, "OK", "old bytes", "application/octet-stream"));
        } else if (request.path == "/filemgr/uploadFile") {
            for (const auto& part : FakeHttpServer::formParts(request)) {
                if (part.name == "file")
                    uploaded = part.body;
            }
            socket.write(FakeHttpServer::response(200, "OK", R"({"code":200,"message":"","data":""})"));
        } else {
            socket.write(FakeHttpServer::response(404, "Not Found", "Page not found", "text/plain"));
        }
        socket.disconnectFromHost();
    });
    Node a(QStringLiteral("127.0.0.64"));
    const QString sent = a.dir.path() + QStringLiteral("/out/up.txt");
    ASSERT_TRUE(putFile(sent, "new bytes"));
    a.start({ QStringLiteral("--connect"), old.url().mid(7), QStringLiteral("--download"),
        QStringLiteral("sddefault:/a.txt"), QStringLiteral("--upload"),
        sent + QStringLiteral("=sddefault:") });
    ASSERT_TRUE(
        waitUntil([&] { return a.process->output().contains(QStringLiteral("upload ") + sent); }, 30000))
        << qPrintable(a.process->output());
    const QString output = a.process->output();
    EXPECT_TRUE(output.contains(QStringLiteral("tls peer: %1 clear").arg(self.nodeUuid)))
        << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("download sddefault:/a.txt: done"))) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("upload %1: done").arg(sent))) << qPrintable(output);
    EXPECT_EQ(fileBytes(a.folder() + QStringLiteral("a.txt")), "old bytes");
    EXPECT_EQ(uploaded, "new bytes");
    EXPECT_TRUE(waitUntil([&] { return paths.contains("/syncTransferNodeContext"); }, 15000))
        << paths.join(' ').constData();
}
