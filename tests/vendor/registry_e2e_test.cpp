/*
 * Runs the vendor client against a registry process of its own, and in the last test with real
 * node processes as well. RegistryFixture fills a data folder, starts the service on it and builds
 * the config from the port the service reports; the tests then talk to it through AppHttpHelper or
 * a bare signed client. Node records live in the registry process, so calls within one test build
 * on each other, while each test starts with a new folder. The signature's exact form is checked
 * against a fake server, which can show the headers it received.
 */
#include "vendor/apireqinterceptor.h"
#include "vendor/apphttphelper.h"

#include "core/appconfig.h"
#include "core/envconfig.h"
#include "core/sharepreferenceutils.h"
#include "http/client/clienthelper.h"

#include "tests/support/fakehttpserver.h"
#include "tests/support/nodeprocess.h"
#include "tests/support/registryprocess.h"
#include "tests/support/testutils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace {
const QString kRegistryIp = QStringLiteral("127.0.0.67");

// The file is closed when this returns, so a process started afterwards reads the full content. A
// failed ASSERT leaves only this function: the test is marked as failed, but the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The registry service started by the test, with one release on offer.
struct RegistryFixture : ::testing::Test
{
    // Declared first and so destroyed last, after the registry object that works in this folder.
    QTemporaryDir dir;
    // 300 * 1024 + 3 = 307203 bytes. The different tail makes a download that was cut short or put
    // together wrongly show up in the comparison.
    QByteArray package = QByteArray(300 * 1024, 'p') + "end";
    std::unique_ptr<RegistryProcess> registry;
    AppConfig config = AppConfig::defaults();
    std::unique_ptr<EnvConfig> env;
    FakeClock clock;

    // The order matters: the files have to be there before the service starts, the URL is known
    // only once the port is, and env is built over the config after its addresses are filled in.
    void SetUp() override
    {
        const QString data = dir.filePath(QStringLiteral("registry"));
        writeFile(data + QStringLiteral("/downloads/wharfline_1.3.deb"), package);
        writeFile(data + QStringLiteral("/releases.json"),
            QStringLiteral(
                R"([{"platform":"linux","versionCode":7,"versionName":"1.3",)"
                R"("url":"downloads/wharfline_1.3.deb","sha256":"%1","infos":"","forceUpdate":false}])")
                .arg(QString::fromLatin1(
                    QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()))
                .toUtf8());
        // The nodes here report addresses of their own, 127.0.0.x, but all
        // reach the service from 127.0.0.1.
        registry = std::make_unique<RegistryProcess>(kRegistryIp,
            QStringList { QStringLiteral("--data-dir"), data, QStringLiteral("--any-node-address") });
        // Port 0 means that the service did not come up; nothing after this line would have an
        // address to talk to.
        ASSERT_NE(registry->waitForPort(), 0);
        config.webApiBaseUrl = registry->url() + QStringLiteral("/api");
        config.appBaseUrl = registry->url();
        env = std::make_unique<EnvConfig>(config);
    }
    // One uuid with different keys gives an owner and a forger of the same record. The key is
    // captured by value, since the callback can run long after this function's parameters are
    // gone.
    std::unique_ptr<AppHttpHelper> client(const QString& uuid, const QString& key)
    {
        return std::make_unique<AppHttpHelper>(config, *env, clock, uuid, [key] { return key; });
    }
};
}

// The first update under a new id ties the record to the key it came with. Later updates need the
// same key, whatever address they name.
TEST_F(RegistryFixture, NodesRegisterAndOnlyTheOwnerMovesItsRecord)
{
    const auto owner = client(QStringLiteral("node-b"), QString(64, QLatin1Char('b')));
    EXPECT_TRUE(runTask(owner->updateNodeInfo(QStringLiteral("127.0.0.8"), 51016)).isSuccessful());
    // Moves the clock so that the second update carries a later time than the first; updateTimeMs
    // below has to be that later one.
    clock.advance(1000);
    EXPECT_TRUE(runTask(owner->updateNodeInfo(QStringLiteral("127.0.0.9"), 51017)).isSuccessful());

    // Somebody else on the network claims the record for their own address.
    const auto forger = client(QStringLiteral("node-b"), QString(64, QLatin1Char('f')));
    const HttpResult<QString> forged = runTask(forger->updateNodeInfo(QStringLiteral("127.0.0.66"), 51016));
    EXPECT_EQ(forged.code, 10401);

    // Two ids are asked for and one record comes back: an unknown id is left out of the list and
    // does not make the call fail.
    const auto found
        = runTask(owner->getNodeInfoList({ QStringLiteral("node-b"), QStringLiteral("unknown") }));
    ASSERT_TRUE(found.isSuccessful());
    ASSERT_TRUE(found.data);
    ASSERT_EQ(found.data->size(), 1);
    EXPECT_EQ(found.data->at(0).ipAddress, QStringLiteral("127.0.0.9"));
    EXPECT_EQ(found.data->at(0).port, 51017);
    EXPECT_EQ(found.data->at(0).updateTimeMs, clock.nowMs());
}

TEST_F(RegistryFixture, UpdateCheckAndInstallerDownload)
{
    const auto http = client(QStringLiteral("u"), QString(64, QLatin1Char('a')));
    // The release on offer has versionCode 7. Version 5 is older and gets it; 7 and 9 below are
    // not older and get 10013, as does a platform without any release.
    const HttpResult<UpdateInfoRes> offer
        = runTask(http->getUpdateInfo(QStringLiteral("linux"), QStringLiteral("5")));
    ASSERT_EQ(offer.code, 200);
    ASSERT_TRUE(offer.data);
    // releases.json names the package by a relative path; the service turns it into a full URL
    // under its own address.
    EXPECT_EQ(offer.data->url, registry->url() + QStringLiteral("/downloads/wharfline_1.3.deb"));
    EXPECT_EQ(offer.data->sha256,
        QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()));
    for (const char* version : { "7", "9" })
        EXPECT_EQ(
            runTask(http->getUpdateInfo(QStringLiteral("linux"), QString::fromLatin1(version))).code, 10013);
    EXPECT_EQ(runTask(http->getUpdateInfo(QStringLiteral("windows"), QStringLiteral("1"))).code, 10013);

    // Nothing has created cache/update yet, so the download has to make the folders on the way.
    const QString target = dir.filePath(QStringLiteral("cache/update/p.deb"));
    ASSERT_TRUE(runTask(http->downloadPkg(offer.data->url, target)).isSuccessful());
    QFile arrived(target);
    ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
    EXPECT_EQ(arrived.readAll(), package);

    const QString missing = dir.filePath(QStringLiteral("cache/update/none.deb"));
    const HttpResult<QString> notFound
        = runTask(http->downloadPkg(registry->url() + QStringLiteral("/downloads/none.deb"), missing));
    EXPECT_EQ(notFound.code, -1);
    EXPECT_EQ(notFound.message, QStringLiteral("服务器访问异常"));
    // The server's refusal must not leave an empty or partial file behind that could pass for an
    // installer.
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(RequestSigning, HeadersAreTheMd5OfTimestampAndSecret)
{
    FakeHttpServer server { QStringLiteral("127.0.0.68") };
    server.setHandler(FakeHttpServer::answer(200, "OK", R"({"code":200,"message":"","data":null})"));
    const ApiReqInterceptor signer(QStringLiteral("secret-of-23-characters"));
    // The hook refers to signer, so signer has to outlive the client; declaring it first sees to
    // that.
    auto http
        = ClientHelper::createSimpleClient(server.url(), [&](HttpClientRequest& r) { signer.onRequest(r); });
    runTask(http->send(HttpClientRequest::postJson(QStringLiteral("/x"), nlohmann::ordered_json::object())));
    ASSERT_EQ(server.requests.size(), 1);
    const FakeHttpServer::Request& request = server.requests[0];
    // The header has to be present with an empty value. A missing one would be an empty optional,
    // which does not equal an empty byte array.
    EXPECT_EQ(request.header("authorization"), QByteArray());
    const QByteArray ts = request.header("timestamp").value_or(QByteArray());
    EXPECT_EQ(ts.size(), 16) << "microseconds since 1970";
    // Signed text is the timestamp exactly as sent, a comma and the secret, hashed to lower-case
    // hex. It is computed again from the received header, so the test needs no fixed clock.
    EXPECT_EQ(request.header("sign"),
        QCryptographicHash::hash(ts + ",secret-of-23-characters", QCryptographicHash::Md5).toHex());
}

TEST_F(RegistryFixture, SignedRequestsAreCheckedByTheService)
{
    // Sends the same request with a secret of the caller's choice, so only the signature can
    // explain a different outcome.
    const auto send = [&](const QString& secret) {
        const ApiReqInterceptor signer(secret);
        auto http = ClientHelper::createSimpleClient(
            config.webApiBaseUrl, [&](HttpClientRequest& r) { signer.onRequest(r); });
        return runTask(http->send(HttpClientRequest::postJson(QStringLiteral("/quaymover/getNodeInfoList"),
            { { "nodeUuidList", nlohmann::ordered_json::array() } })));
    };
    // The registry was started without --sign-secret and so falls back to the built-in default
    // unless the environment sets one; config holds that default as well.
    EXPECT_TRUE(send(config.signSecret).ok());
    const HttpOutcome refused = send(QStringLiteral("not-the-shared-secret"));
    ASSERT_FALSE(refused.ok());
    // The refusal comes as HTTP status 401, not as a code inside a 200 answer, which is why it
    // shows up in error.
    EXPECT_EQ(refused.error->status, 401);
}

// Two headless nodes remember each other. Both stop; B comes back on another
// address and reports it; when A starts again it finds B through the
// registry and lists it online without anybody typing an address.
TEST_F(RegistryFixture, ANodeFindsAMovedPeerThroughTheRegistry)
{
    const QString configText
        = QStringLiteral(R"({"webApiBaseUrl":"%1/api","appBaseUrl":"%1"})").arg(registry->url());
    QTemporaryDir dirA;
    QTemporaryDir dirB;
    writeFile(dirA.filePath(QStringLiteral("config.json")), configText.toUtf8());
    writeFile(dirB.filePath(QStringLiteral("config.json")), configText.toUtf8());
    // The data folder decides which node this is: starting again on the same folder brings back
    // its id and its remembered peers, while the address is set afresh by the ip given here.
    const auto node = [](const QTemporaryDir& data, const char* ip, QStringList more = {}) {
        return std::make_unique<NodeProcess>(data.path(),
            QStringList { QStringLiteral("--interfaces"), QStringLiteral("lo=") + QLatin1String(ip) } + more);
    };
    QString idA;
    QString idB;
    {
        // Both processes belong to this block and go away at its end, which is the stop that the
        // second half of the test starts from. The ids are copied out for use after it.
        auto b = node(dirB, "127.0.0.69");
        ASSERT_TRUE(b->waitForOutput(QStringLiteral("address: ")));
        auto a = node(
            dirA, "127.0.0.70", { QStringLiteral("--connect"), b->lastValue(QStringLiteral("address")) });
        ASSERT_TRUE(a->waitForOutput(QStringLiteral("auto-connect: done")));
        idA = a->lastValue(QStringLiteral("node id"));
        idB = b->lastValue(QStringLiteral("node id"));
        ASSERT_TRUE(
            waitUntil([&] { return a->peers().value(idB).online && b->peers().value(idA).online; }, 20000));
        // Both remembered each other (the list is saved on every change).
        ASSERT_TRUE(waitUntil([&] {
            // Reads the file anew in each round, as a loaded copy would not see later changes. A
            // has to have B on disk before it stops, or it would not know whom to look for after
            // its restart.
            return QFile(dirA.filePath(QStringLiteral("shared_preferences.json"))).open(QIODevice::ReadOnly)
                && SharePreferenceUtils(dirA.filePath(QStringLiteral("shared_preferences.json")))
                       .getString(QStringLiteral("acnodelist_key"))
                       .contains(idB);
        }));
    }
    auto b = node(dirB, "127.0.0.71");
    ASSERT_TRUE(b->waitForOutput(QStringLiteral("auto-connect: done"), 20000));
    const auto lookup = client(QStringLiteral("reader"), QString(64, QLatin1Char('r')));
    // A must not start before the registry has the new address, or it could be given the old one,
    // 127.0.0.69. The reader has a uuid and key of its own: reading a record takes no ownership.
    ASSERT_TRUE(waitUntil([&] {
        const auto found = runTask(lookup->getNodeInfoList({ idB }));
        return found.data && found.data->size() == 1
            && found.data->at(0).ipAddress == QStringLiteral("127.0.0.71");
    }));
    // A third party cannot move B's record to its own machine.
    const auto forger = client(idB, QString(64, QLatin1Char('f')));
    EXPECT_EQ(runTask(forger->updateNodeInfo(QStringLiteral("127.0.0.72"), 51016)).code, 10401);

    // Started without --connect this time, so B's new address can reach A only through what it
    // remembers and the registry.
    auto a = node(dirA, "127.0.0.70");
    ASSERT_TRUE(waitUntil(
        [&] {
            // An id not in the list gives a default Peer, so the wait simply goes on. The slashes
            // and the colon around the address pin the whole host.
            const NodeProcess::Peer peer = a->peers().value(idB);
            return peer.online && peer.address.contains(QStringLiteral("//127.0.0.71:"));
        },
        20000))
        << a->output().toStdString();
}
