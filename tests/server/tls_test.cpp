/*
 * Starts a real server with a freshly generated certificate and checks its TLS port twice over:
 * from another process with openssl's command line client, and in this one with HttpClient. The
 * fixture hands over the credentials before the start, and the tests then look at the protocol
 * version, the certificate shown, the choice of port and certificate pinning. The expected port
 * numbers are fixed, so 51016 and the TLS port above it have to be free on the node's address.
 */
#include "server/commonhttpserverex.h"

#include "http/client/httpclient.h"
#include "http/server/httpserverengine.h"
#include "platform/networkinterfaces.h"
#include "server/nodecertificate.h"
#include "server/responsewrap.h"
#include "server/routernode.h"
#include "tests/support/testutils.h"

#include <QProcess>
#include <QTcpServer>

namespace {

const QHostAddress kNodeAddress(QStringLiteral("127.0.10.12"));

// Adds its one route through the onPathRouter hook; the answer is the empty envelope, so status
// 200 is all a client needs to check.
class PingServer : public CommonHttpServerEx
{
public:
    using CommonHttpServerEx::CommonHttpServerEx;

protected:
    void onPathRouter(HttpRouter& router) override
    {
        RouterNode::get("/ping", [](HttpRequest) -> QCoro::Task<HttpResponse> {
            co_return ResponseWrap().getRes();
        }).mount(router);
    }
};

// A node serving one route on both ports with a fresh certificate.
class TlsServerTest : public ::testing::Test
{
protected:
    TlsServerTest()
        : m_interfaces({ { QStringLiteral("lo"), kNodeAddress } })
        , m_server(m_interfaces)
    {
        m_certificate = NodeCertificate::generate();
        EXPECT_TRUE(m_certificate.has_value());
        m_server.setTlsCredentials(
            HttpTlsCredentials { m_certificate->keyPem(), m_certificate->certificatePem() });
    }
    // The body runs before the members are destroyed, so the server stops while m_interfaces,
    // which it was built from, still exists.
    ~TlsServerTest() override { m_server.stopServer(); }

    void start()
    {
        m_server.startServer();
        // On failure ASSERT_TRUE leaves start() alone; the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return m_server.state() == EServerState::ESS_Started; }));
    }
    // Reads the port at the time of the call, so it is of use only between start and stop: a
    // stopped server reports 0.
    QString tlsUrl(const char* path) const
    {
        return QStringLiteral("https://%1:%2%3")
            .arg(kNodeAddress.toString())
            .arg(m_server.tlsPort())
            .arg(path);
    }
    // openssl's own client against the TLS port; its whole output.
    QString sClient(const QStringList& extra)
    {
        QProcess process;
        // Errors go to stderr and the certificate to stdout; merged, both appear in the text
        // printed when a check fails.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("openssl"),
            QStringList { QStringLiteral("s_client"), QStringLiteral("-connect"),
                QStringLiteral("%1:%2").arg(kNodeAddress.toString()).arg(m_server.tlsPort()) }
                + extra);
        // End of input makes s_client finish after the handshake; with an open channel it would
        // wait for text to send.
        process.closeWriteChannel();
        // The server answers on this thread's loop: wait by spinning it.
        EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000));
        return QString::fromUtf8(process.readAll());
    }

    StaticNetworkInterfaces m_interfaces;
    PingServer m_server;
    std::optional<NodeCertificate> m_certificate;
};
}

TEST_F(TlsServerTest, ServesTheRoutesOverTls13BesideThePlainPort)
{
    start();
    EXPECT_EQ(m_server.getPort(), 51016);
    EXPECT_EQ(m_server.tlsPort(), 51016 + CommonHttpServer::kTlsPortOffset);

    const QString output = sClient({ QStringLiteral("-tls1_3") });
    EXPECT_TRUE(output.contains(QStringLiteral("TLSv1.3"))) << qPrintable(output);
    // The certificate it shows is the node's, by fingerprint.
    const qsizetype begin = output.indexOf(QStringLiteral("-----BEGIN CERTIFICATE-----"));
    const qsizetype end = output.indexOf(QStringLiteral("-----END CERTIFICATE-----"));
    ASSERT_TRUE(begin >= 0 && end > begin) << qPrintable(output);
    // The end marker is 25 characters long (5 dashes, 15 for END CERTIFICATE, 5 dashes), so the
    // cut holds the whole PEM block.
    EXPECT_EQ(NodeCertificate::fingerprintOf(output.mid(begin, end + 25 - begin).toLatin1()),
        m_certificate->sha256());

    // Older protocol versions find nobody to talk to.
    const QString old = sClient({ QStringLiteral("-tls1_2") });
    // sClient gives back the output whatever the exit code was, so a refused handshake shows by
    // the lack of a certificate.
    EXPECT_FALSE(old.contains(QStringLiteral("BEGIN CERTIFICATE"))) << qPrintable(old);

    m_server.stopServer();
    EXPECT_EQ(m_server.tlsPort(), 0);
}

TEST_F(TlsServerTest, TheTlsPortMovesUpWhenTaken)
{
    // Keeps the first choice of TLS port busy on the same address until the test ends, which makes
    // the server take the next number.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(kNodeAddress, quint16(51016 + CommonHttpServer::kTlsPortOffset)));
    start();
    EXPECT_EQ(m_server.tlsPort(), 51016 + CommonHttpServer::kTlsPortOffset + 1);
}

TEST_F(TlsServerTest, TheClientTalksOnlyToThePinnedCertificate)
{
    start();
    const std::optional<NodeCertificate> other = NodeCertificate::generate();
    ASSERT_TRUE(other);
    const auto send = [](HttpClient& client, QString url, QByteArray pin) {
        HttpClientRequest request = HttpClientRequest::get(std::move(url));
        request.pinnedCertificate = std::move(pin);
        return runTask(client.send(request));
    };
    // An error of nullopt means the request must succeed. An empty pin has to fail like a wrong
    // one instead of switching the check off, and a pinned request to the plain port fails with
    // Local, not as a failed connection.
    const struct
    {
        const char* name;
        QString url;
        QByteArray pin;
        std::optional<HttpErrorKind> error;
    } cases[] = {
        { "the node's own", tlsUrl("/ping"), m_certificate->sha256().toLatin1(), std::nullopt },
        { "another certificate", tlsUrl("/ping"), other->sha256().toLatin1(), HttpErrorKind::ConnectFailed },
        { "pinned to nothing", tlsUrl("/ping"), QByteArray(), HttpErrorKind::ConnectFailed },
        { "in clear", m_server.getUrl() + QStringLiteral("/ping"), m_certificate->sha256().toLatin1(),
            HttpErrorKind::Local },
    };
    // On a new connection the handshake refuses; on one kept from a request
    // under the right pin, the check before the request does.
    for (const bool kept : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kept ? ", kept connection" : ", new connection"));
            // A new client for each case, so that no connection from an earlier case is reused.
            HttpClient client(HttpClientOptions { .cTimeout = 5000, .rTimeout = 5000, .sTimeout = 5000 });
            // Leaves the client with a connection made under the right pin, which the next send to
            // the TLS port could reuse.
            if (kept)
                ASSERT_TRUE(send(client, tlsUrl("/ping"), m_certificate->sha256().toLatin1()).ok());
            const HttpOutcome outcome = send(client, c.url, c.pin);
            if (c.error) {
                // Has to stop the test here, since the next line reads through the optional.
                ASSERT_TRUE(outcome.error);
                EXPECT_EQ(outcome.error->kind, *c.error) << qPrintable(outcome.error->text);
            } else {
                EXPECT_TRUE(outcome.ok()) << qPrintable(outcome.error ? outcome.error->text : QString());
                EXPECT_EQ(outcome.status, 200);
            }
        }
    }
}
