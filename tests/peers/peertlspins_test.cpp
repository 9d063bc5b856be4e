/*
 * Checks how a peer's answer to /tlsInfo decides whether requests to it go out in clear or over
 * TLS with a pinned certificate hash. The fixture's fake server plays the peer: a test sets
 * tlsInfo, runs learn() to fetch and judge it, then passes a request through route() and reads the
 * URL and pin it comes back with. The outcome also rests on the preferences, from which a later
 * PeerTlsPins takes up the pin, and on the password manager: once that knows the peer's password,
 * an offer without a matching proof is refused.
 */
#include "peers/peertlspins.h"

#include "core/sharepreferenceutils.h"
#include "peers/httpclients.h"
#include "server/nodepwdmgr.h"
#include "server/transfernodewrap.h"
#include "tests/support/fakehttpserver.h"
#include "tests/support/testutils.h"

#include <QTcpSocket>

namespace {
const QString kStorageKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kPeerUuid = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
// 64 hex digits, the length of a SHA-256 written in hex, so both pass as well-formed hashes where
// "not hex" in the table below does not.
const QString kShaA(64, QLatin1Char('a'));
const QString kShaB(64, QLatin1Char('b'));
constexpr quint16 kTlsPort = 51116;

QByteArray envelope(const nlohmann::ordered_json& data)
{
    const nlohmann::ordered_json json { { "code", 200 }, { "message", "" }, { "data", data } };
    return QByteArray::fromStdString(json.dump());
}

// An empty proof is still sent, as "", so a case without proof differs from the others in the
// value and not in the shape of the object.
nlohmann::ordered_json offer(const QString& sha256, const QString& proof)
{
    return { { "port", kTlsPort }, { "sha256", sha256.toStdString() }, { "proof", proof.toStdString() } };
}

// A peer whose "/tlsInfo" answers what the test sets (404 while unset),
// and a client that may know the peer's password "pb".
struct PeerTlsPinsTest : ::testing::Test
{
    // Members are built from the top down and depend on that order: prefs takes its path from dir,
    // pwdMgr takes prefs and clock, and ctx takes clients, pwdMgr and clock.
    QTemporaryDir dir;
    FakeClock clock;
    SharePreferenceUtils prefs { dir.filePath(QStringLiteral("shared_preferences.json")) };
    NodePwdMgr pwdMgr { prefs, clock, DataProtectUtils(kStorageKey), [] { return QStringLiteral("aaaa"); } };
    HttpClients clients;
    NodeCallContext ctx { clients, pwdMgr, clock };
    FakeHttpServer peerServer { QStringLiteral("127.0.10.40") };
    // Read by the handler at each request, so a test can change the peer's answer between two
    // learn() calls without setting a new handler.
    std::optional<nlohmann::ordered_json> tlsInfo;
    TransferNode peer;

    PeerTlsPinsTest()
    {
        peer.nodeUuid = kPeerUuid;
        peer.nodeAddress = peerServer.url();
        peerServer.setHandler([this](const FakeHttpServer::Request& request, QTcpSocket& socket) {
            if (request.path == "/tlsInfo" && tlsInfo)
                socket.write(FakeHttpServer::response(200, "OK", envelope(*tlsInfo)));
            else
                socket.write(FakeHttpServer::response(404, "Not Found", "Page not found", "text/plain"));
            // Qt sends what is still buffered before it closes the connection, so the response
            // written above is not cut short.
            socket.disconnectFromHost();
        });
    }

    // What a connect leaves behind: the peer's password, learned from its
    // connection token.
    void learnPassword()
    {
        // A second manager plays the peer: it is given "pb" and makes the token, and the fixture's
        // manager gets the password out of that token and files it under kPeerUuid.
        QTemporaryDir peerDir;
        SharePreferenceUtils peerPrefs(peerDir.filePath(QStringLiteral("p.json")));
        NodePwdMgr peerMgr(peerPrefs, clock, DataProtectUtils(kStorageKey), [] { return kPeerUuid; });
        peerMgr.setPwd(QStringLiteral("pb"));
        // The check is handed a copy, which leaves the fixture's peer as the constructor set it.
        TransferNode record = peer;
        ASSERT_TRUE(pwdMgr.checkConnectAuth(record, peerMgr.genConnectAuth(QString())).isSuccess());
        ASSERT_EQ(pwdMgr.getNodePwd(kPeerUuid), QStringLiteral("pb"));
    }

    HttpClientRequest routed(PeerTlsPins& pins, const char* path) const
    {
        HttpClientRequest request = HttpClientRequest::get(peer.nodeAddress + QLatin1String(path));
        pins.route(request);
        return request;
    }
    QString tlsUrl(const char* path) const
    {
        // The host repeats the address peerServer is built with, so the two have to be changed
        // together.
        return QStringLiteral("https://127.0.10.40:%1%2").arg(kTlsPort).arg(path);
    }
};
}

TEST_F(PeerTlsPinsTest, WhatThePeerOffersDecidesHowItIsSpokenTo)
{
    using State = PeerTlsPins::State;
    const struct
    {
        const char* name;
        bool passwordKnown;
        std::optional<nlohmann::ordered_json> answer;
        State state;
        // Present but empty is a case of its own: a refused peer's request is still rewritten to
        // https, with a pin that holds no hash.
        std::optional<QByteArray> pin; // none: sent in clear
    } cases[] = {
        { "an older node", false, std::nullopt, State::Clear, std::nullopt },
        { "a misshapen offer", false, offer(QStringLiteral("not hex"), QString()), State::Clear,
            std::nullopt },
        { "trusted on first use", false, offer(kShaA, QString()), State::Encrypted, kShaA.toLatin1() },
        { "proven by the password", true,
            offer(kShaA, NodePwdMgr::tlsProof(QStringLiteral("pb"), kShaA, kPeerUuid)), State::Encrypted,
            kShaA.toLatin1() },
        { "proven by another password", true,
            offer(kShaA, NodePwdMgr::tlsProof(QStringLiteral("px"), kShaA, kPeerUuid)), State::Refused,
            QByteArray() },
        { "no proof though the password is known", true, offer(kShaA, QString()), State::Refused,
            QByteArray() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each row, since a pin kept from the row before would change how the next
        // offer is judged. caseMgr never learns a password and serves the rows where none is
        // known.
        QTemporaryDir caseDir;
        SharePreferenceUtils casePrefs(caseDir.filePath(QStringLiteral("s.json")));
        NodePwdMgr caseMgr(
            casePrefs, clock, DataProtectUtils(kStorageKey), [] { return QStringLiteral("aaaa"); });
        if (c.passwordKnown)
            learnPassword();
        PeerTlsPins pins(casePrefs, NodeCallContext { clients, c.passwordKnown ? pwdMgr : caseMgr, clock });
        tlsInfo = c.answer;
        EXPECT_EQ(runTask(pins.learn(peer)), c.state);
        EXPECT_EQ(pins.state(kPeerUuid), c.state);
        const HttpClientRequest request = routed(pins, "/getSaveDirList");
        EXPECT_EQ(request.pinnedCertificate, c.pin);
        // Tests whether the optional holds a value, so the empty pin of a refused peer also
        // expects the TLS address.
        EXPECT_EQ(request.url,
            c.pin ? tlsUrl("/getSaveDirList") : peer.nodeAddress + QStringLiteral("/getSaveDirList"));
    }
}

// The steps build on each other and their order counts: a hash is pinned, reloaded, challenged by
// another one, replaced, and then no longer offered.
TEST_F(PeerTlsPinsTest, APinnedPeerIsNeverSpokenToInClearAgain)
{
    tlsInfo = offer(kShaA, QString());
    {
        // Gone before the next object is built over the same prefs, which therefore has only the
        // stored pin to start from.
        PeerTlsPins pins(prefs, ctx);
        ASSERT_EQ(runTask(pins.learn(peer)), PeerTlsPins::State::Encrypted);
    }
    // The pin outlives the process; the identity route itself stays plain.
    PeerTlsPins pins(prefs, ctx);
    EXPECT_EQ(pins.state(kPeerUuid), PeerTlsPins::State::Encrypted);
    EXPECT_EQ(routed(pins, "/connect").url, tlsUrl("/connect"));
    // learn() asks the plain server again below, which it could not do if this path were rewritten
    // as well.
    EXPECT_EQ(routed(pins, "/tlsInfo").url, peer.nodeAddress + QStringLiteral("/tlsInfo"));

    // Another certificate: refused, held to the old pin, until the user
    // takes the new one.
    tlsInfo = offer(kShaB, QString());
    EXPECT_EQ(runTask(pins.learn(peer)), PeerTlsPins::State::Changed);
    EXPECT_EQ(pins.identity(kPeerUuid)->changedTo, kShaB);
    EXPECT_EQ(routed(pins, "/connect").pinnedCertificate, kShaA.toLatin1());
    EXPECT_TRUE(pins.acceptChanged(kPeerUuid));
    EXPECT_EQ(pins.state(kPeerUuid), PeerTlsPins::State::Encrypted);
    EXPECT_EQ(routed(pins, "/connect").pinnedCertificate, kShaB.toLatin1());
    // The first call used up the pending change; with none waiting there is nothing to accept.
    EXPECT_FALSE(pins.acceptChanged(kPeerUuid));

    // It stops offering TLS: still TLS, still the pin.
    tlsInfo.reset();
    // The server now answers 404, which left the unpinned peer of the first test in Clear; here
    // the existing pin outweighs the missing offer.
    EXPECT_EQ(runTask(pins.learn(peer)), PeerTlsPins::State::Encrypted);
    EXPECT_EQ(routed(pins, "/connect").url, tlsUrl("/connect"));

    // At a new address it is held to its pin there before it answers.
    FakeHttpServer movedServer(QStringLiteral("127.0.10.41"));
    movedServer.setHandler(FakeHttpServer::answer(404, "Not Found", "Page not found"));
    TransferNode moved = peer;
    moved.nodeAddress = movedServer.url();
    // Not awaited, so the request below is routed on what is stored for the uuid, not on an answer
    // from the new address.
    pins.learnAll({ moved });
    HttpClientRequest request = HttpClientRequest::get(moved.nodeAddress + QStringLiteral("/connect"));
    pins.route(request);
    EXPECT_TRUE(request.url.startsWith(QStringLiteral("https://127.0.10.41:"))) << qPrintable(request.url);
    EXPECT_EQ(request.pinnedCertificate, kShaB.toLatin1());
    // Shows that learnAll() did ask the new address, and not only that the old pin was carried
    // over to it.
    EXPECT_TRUE(waitUntil([&] { return !movedServer.requests.isEmpty(); }));
}
