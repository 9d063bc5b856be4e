/*
 * Runs RegistryService behind an HttpServerEngine inside the test process and checks its routes
 * over real loopback connections. Requests go from a RegistryClient through the engine to the
 * service's router and on to the store; the tests judge the answer and, where that cannot show
 * enough, read the database with DatabaseReader. The fixture owns the shared state: a temporary
 * data folder, one open store, and a FakeClock that moves only when a test advances it. SetUp()
 * opens the store before the first start(); a test may call start() again for other options, and
 * the stored rows and the clock carry over.
 */
#include "tools/registry/registryservice.h"

#include "core/jsonutils.h"
#include "http/server/httpserverengine.h"
#include "tests/support/testutils.h"
#include "tests/tools/registry/registryfixture.h"
#include "tools/registry/registrystore.h"
#include "tools/registry/requestsignature.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
const QHostAddress kAddress(QStringLiteral("127.0.0.62"));
const QString kSecret = QStringLiteral("test-signing-secret");
// Keys are 64 lower-case hexadecimal characters; the malformed requests below show that 63
// characters or upper case are refused.
const QString kKeyA = QString(64, QLatin1Char('a'));
const QString kKeyB = QString(64, QLatin1Char('b'));

constexpr const char* kUpdateNode = "/api/quaymover/updateNodeInfo";
constexpr const char* kLookup = "/api/quaymover/getNodeInfoList";
constexpr const char* kUpdateInfo = "/api/appupdate/getUpdateInfo";
constexpr const char* kLogReport = "/log/logReport";
constexpr const char* kFeedback = "/api/logans/feedback/report";

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and the
// calling test goes on. The file is closed on return, so the service can read the bytes at once,
// and Truncate makes a second call replace the old content.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The service with its own data folder, in this process on 127.0.0.62.
class RegistryServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("downloads")));
        QString error;
        ASSERT_TRUE(m_store.open(dbPath(), &error)) << error.toStdString();
        // Most cases register addresses of other machines from loopback;
        // the check of the sender's address has cases of its own.
        RegistryService::Options options;
        options.checkNodeAddress = false;
        start(options);
    }

    // (Re)starts the service with these options on the same store.
    void start(RegistryService::Options options)
    {
        // The engine was built from the old service's router, so it has to go before that service
        // is replaced.
        m_engine.reset();
        m_service = std::make_unique<RegistryService>(m_store, m_dir.path(), kSecret, m_clock, options);
        m_engine = std::make_unique<HttpServerEngine>(m_service->router(), RegistryService::limits());
        QString error;
        // Port 0 lets the system pick a free port. The public address and the client can therefore
        // be set only after listen(), and they change with each start; a client made before a
        // restart still holds the old port.
        ASSERT_TRUE(m_engine->listen(kAddress, 0, &error)) << error.toStdString();
        m_service->setPublicAddress(QStringLiteral("127.0.0.62:%1").arg(m_engine->port()));
        m_client = { kAddress, m_engine->port() };
    }

    // A client whose requests come from that loopback address.
    RegistryClient clientFrom(const char* source) const
    {
        return { kAddress, m_engine->port(), QHostAddress(QLatin1String(source)) };
    }

    QString dbPath() const { return m_dir.filePath(QStringLiteral("registry.sqlite")); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    nlohmann::ordered_json lookup(const QStringList& uuids) const
    {
        nlohmann::ordered_json body;
        // Set explicitly to an array: with no ids the loop adds nothing, and the value would
        // otherwise stay null, which is not the empty list the service accepts.
        body["nodeUuidList"] = nlohmann::ordered_json::array();
        for (const QString& uuid : uuids)
            body["nodeUuidList"].push_back(uuid.toStdString());
        return m_client.call(kLookup, body);
    }

    // Builds the header lines of a signed request. The signature covers the very digits sent in
    // the timestamp header, in microseconds, so both come from the same byte array.
    QList<QByteArray> signature(qint64 timestampUs, const QString& secret = kSecret) const
    {
        const QByteArray timestamp = QByteArray::number(timestampUs);
        return { "authorization: ", "timestamp: " + timestamp,
            "sign: " + RequestSignature::sign(timestamp, secret) };
    }

    // The order of these members matters, as they are destroyed from the last to the first: the
    // engine goes before the service, the service before the store and the clock it was given, and
    // the folder with the database file goes last.
    QTemporaryDir m_dir;
    FakeClock m_clock;
    RegistryStore m_store;
    std::unique_ptr<RegistryService> m_service;
    std::unique_ptr<HttpServerEngine> m_engine;
    RegistryClient m_client;
};

TEST_F(RegistryServiceTest, LookupAnswersKnownNodesInTheOrderAskedWithoutTheirKeys)
{
    ASSERT_EQ(
        m_client.call(kUpdateNode, nodeInfo(QStringLiteral("node-a"), QStringLiteral("192.168.1.5"), 8001)),
        nlohmann::ordered_json::parse(R"({"code":200,"message":"","data":null})"));
    m_client.call(
        kUpdateNode, nodeInfo(QStringLiteral("node-b"), QStringLiteral("192.168.1.6"), 8002, kKeyA));

    // Four ids are asked for and two records come back: the unknown id is left out without an
    // error, and node-b, asked for twice, appears once, at its first place. It was registered with
    // a key, yet the exact comparison leaves no room for one in the answer.
    const auto answer = lookup({ QStringLiteral("node-b"), QStringLiteral("unknown"),
        QStringLiteral("node-a"), QStringLiteral("node-b") });
    EXPECT_EQ(answer.dump(),
        R"({"code":200,"message":"","data":[)"
        R"({"nodeUuid":"node-b","ipAddress":"192.168.1.6","port":8002,"updateTimeMs":1700000000000},)"
        R"({"nodeUuid":"node-a","ipAddress":"192.168.1.5","port":8001,"updateTimeMs":1700000000000}]})");
    // An empty list is a valid question with an empty answer, whereas a body without the list gets
    // the parameter error.
    EXPECT_EQ(lookup({}).dump(), R"({"code":200,"message":"","data":[]})");
}

// Each case registers a node with the first key and then updates it with
// each further one; only the accepted updates move its address.
struct KeyCase
{
    const char* name;
    std::optional<QString> registerKey;
    // Sent in this order to the same record, so each update meets the key that the earlier ones
    // left there.
    std::vector<std::pair<std::optional<QString>, qint64>> updates; // key, expected code
};

TEST_F(RegistryServiceTest, OnlyTheNodeThatRegisteredCanReplaceItsRecord)
{
    const KeyCase cases[] = {
        { "keyless record, keyless update", std::nullopt, { { std::nullopt, 200 } } },
        { "keyed record, its own key", kKeyA, { { kKeyA, 200 } } },
        { "keyed record, forged key", kKeyA, { { kKeyB, 10401 } } },
        { "keyed record, no key", kKeyA, { { std::nullopt, 10401 } } },
        { "keyless record adopts the first key it is sent", std::nullopt,
            { { kKeyA, 200 }, { std::nullopt, 10401 }, { kKeyB, 10401 }, { kKeyA, 200 } } },
    };
    int caseIndex = 0;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so each takes an id of its own. Counting starts at node-1,
        // which makes node-2 the record of the second case, whose hash is read at the end.
        const QString uuid = QStringLiteral("node-%1").arg(++caseIndex);
        ASSERT_EQ(m_client.call(
                      kUpdateNode, nodeInfo(uuid, QStringLiteral("10.0.0.1"), 9000, c.registerKey))["code"],
            200);
        // The port tells which update was stored last, as it rises with each attempt but is
        // expected to move only on code 200. In the last case the attempts use 9001 to 9004; 9002
        // and 9003 are refused, and 9004 with the adopted key is what the lookup must give.
        int expectedPort = 9000;
        int port = 9000;
        for (const auto& [key, code] : c.updates) {
            ++port;
            const auto answer
                = m_client.call(kUpdateNode, nodeInfo(uuid, QStringLiteral("10.0.0.2"), port, key));
            EXPECT_EQ(answer["code"], code);
            if (code == 200)
                expectedPort = port;
            else
                EXPECT_EQ(answer["message"], "节点密钥不符");
        }
        const auto found = lookup({ uuid });
        ASSERT_EQ(found["data"].size(), 1u);
        EXPECT_EQ(found["data"][0]["port"], expectedPort);
    }
    // Only the key's hash is kept.
    const DatabaseReader reader(dbPath());
    EXPECT_EQ(reader.column(QStringLiteral("SELECT key_hash FROM nodes WHERE node_uuid = 'node-2'")),
        QVariantList { RegistryService::keyHash(kKeyA) });
    // The hash is as long as the key itself, so its length proves nothing about which of the two
    // was stored; the next check rules out that they are equal.
    EXPECT_EQ(RegistryService::keyHash(kKeyA).size(), 64);
    EXPECT_NE(RegistryService::keyHash(kKeyA), kKeyA);
}

TEST_F(RegistryServiceTest, MalformedRequestsAreRefusedWithTheParameterError)
{
    // Starts from a valid node and sets a single key, so that the changed value is the only reason
    // for a refusal. The helper below does the same by removing one key.
    auto withKey = [](const char* key, nlohmann::ordered_json value) {
        auto body = nodeInfo(QStringLiteral("node"), QStringLiteral("10.0.0.1"), 80);
        body[key] = std::move(value);
        return body.dump();
    };
    auto without = [](const char* key) {
        auto body = nodeInfo(QStringLiteral("node"), QStringLiteral("10.0.0.1"), 80);
        body.erase(key);
        return body.dump();
    };
    nlohmann::ordered_json tooMany;
    // Each of the 1001 entries is a valid string, so it is the length of the list that gets it
    // refused.
    tooMany["nodeUuidList"] = std::vector<std::string>(1001, "x");
    // Several values sit just past a limit: ports 0 and 65536 around the range 1 to 65535, and 63
    // characters for a key of 64. Others have the wrong type, such as the port as a string. The
    // last feedback body lacks its content, which alone is enough for a valid one, and the first
    // log report lacks its logs.
    const std::pair<const char*, std::string> cases[] = {
        { kUpdateNode, "not json" },
        { kUpdateNode, "[1,2]" },
        { kUpdateNode, without("nodeUuid") },
        { kUpdateNode, withKey("nodeUuid", "") },
        { kUpdateNode, withKey("nodeUuid", std::string(129, 'u')) },
        { kUpdateNode, without("ipAddress") },
        { kUpdateNode, withKey("ipAddress", "10.0.0") },
        { kUpdateNode, withKey("ipAddress", "10.0.0.256") },
        { kUpdateNode, withKey("ipAddress", "10.0.0.x") },
        { kUpdateNode, withKey("ipAddress", "host.lan") },
        { kUpdateNode, withKey("port", 0) },
        { kUpdateNode, withKey("port", 65536) },
        { kUpdateNode, withKey("port", "80") },
        { kUpdateNode, without("updateTimeMs") },
        { kUpdateNode, withKey("nodeKey", kKeyA.toUpper().toStdString()) },
        { kUpdateNode, withKey("nodeKey", std::string(63, 'a')) },
        { kUpdateNode, withKey("nodeKey", 7) },
        { kLookup, "{}" },
        { kLookup, R"({"nodeUuidList":"node"})" },
        { kLookup, R"({"nodeUuidList":["a",1]})" },
        { kLookup, tooMany.dump() },
        { kUpdateInfo, R"({"appId":"a","platform":"linux","versionCode":"seven"})" },
        { kUpdateInfo, R"({"appId":"a","versionCode":"1"})" },
        { kLogReport, R"({"appId":"zx"})" },
        { kLogReport, R"({"appId":"zx","logs":[{"logTimeMs":"now"}]})" },
        { kFeedback, R"({"appId":"a","pType":5})" },
    };
    for (const auto& [route, body] : cases) {
        SCOPED_TRACE(std::string(route) + " " + body.substr(0, 120));
        const auto response = m_client.post(route, QByteArray::fromStdString(body));
        ASSERT_TRUE(response);
        // Errors of this kind travel in the envelope: the HTTP status stays 200 and the code says
        // what went wrong.
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, R"({"code":10400,"message":"参数错误","data":null})");
    }
    // Nearly all the refused updates carried the id "node", so a check that ran only after storing
    // would show up here as a record.
    EXPECT_EQ(lookup({ QStringLiteral("node") })["data"].size(), 0u);
    const DatabaseReader reader(dbPath());
    EXPECT_EQ(reader.column(QStringLiteral("SELECT count(*) FROM log_reports")), QVariantList { 0 });
}

TEST_F(RegistryServiceTest, UpdateInfoOffersTheNewestReleaseOfThePlatform)
{
    // The newest Linux release is neither the first nor the last entry, and the last one has no
    // versionCode and so must not be offered. The download paths appear with and without a leading
    // slash; both are relative to the service.
    writeFile(path(QStringLiteral("releases.json")), R"([
        {"platform":"linux","versionCode":5,"versionName":"1.0","url":"downloads/old.deb","infos":"old"},
        {"platform":"linux","versionCode":7,"versionName":"1.2","url":"/downloads/wharfline_1.2_amd64.deb",
         "sha256":"00ff","infos":"notes","forceUpdate":true},
        {"platform":"windows","versionCode":3,"url":"https://example.invalid/setup.exe","infos":"w"},
        {"platform":"linux","url":"downloads/no-version.deb"}
    ])");
    struct Case
    {
        const char* platform;
        // Held as JSON because the route takes the version both as a number and as a string of
        // digits.
        nlohmann::ordered_json versionCode;
        QByteArray host;
        const char* answer;
    };
    // Versions are compared as numbers: "18" is newer than 7, though as text it would sort before
    // it and be offered the release. A platform without releases gets the same answer as an
    // up-to-date client. The Windows entry shows that a full URL passes unchanged, that
    // forceUpdate defaults to false, and that sha256 is left out when the release has none.
    const Case cases[] = {
        { "linux", "6", "registry.lan:8090",
            R"({"code":200,"message":"","data":{"url":"http://registry.lan:8090/downloads/wharfline_1.2_amd64.deb",)"
            R"("infos":"notes","forceUpdate":true,"sha256":"00ff"}})" },
        { "linux", 4, "10.1.2.3",
            R"({"code":200,"message":"","data":{"url":"http://10.1.2.3/downloads/wharfline_1.2_amd64.deb",)"
            R"("infos":"notes","forceUpdate":true,"sha256":"00ff"}})" },
        { "linux", "7", "registry.lan", R"({"code":10013,"message":"已是最新版本","data":null})" },
        { "linux", "18", "registry.lan", R"({"code":10013,"message":"已是最新版本","data":null})" },
        { "macos", "1", "registry.lan", R"({"code":10013,"message":"已是最新版本","data":null})" },
        { "windows", "1", "registry.lan",
            R"({"code":200,"message":"","data":{"url":"https://example.invalid/setup.exe","infos":"w","forceUpdate":false}})" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + c.versionCode.dump());
        nlohmann::ordered_json body;
        body["appId"] = "wharfline-desktop";
        body["platform"] = c.platform;
        body["versionCode"] = c.versionCode;
        // The Host line the client sends, ahead of the fixture's own.
        const QByteArray bytes
            = RawHttpClient::request("POST", kUpdateInfo, {}, QByteArray::fromStdString(body.dump()))
                  .replace("Host: test", "Host: " + c.host);
        const auto response = RawHttpClient::fetch(kAddress, m_engine->port(), bytes);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->body, c.answer);
    }
}

TEST_F(RegistryServiceTest, UpdateInfoFollowsEditsOfTheReleaseFileAndFallsBackToItsOwnAddress)
{
    const auto ask = [this] {
        return m_client.call(kUpdateInfo,
            nlohmann::ordered_json::parse(R"({"appId":"a","platform":"linux","versionCode":"1"})"));
    };
    EXPECT_EQ(ask()["code"], 10013); // no file yet
    writeFile(path(QStringLiteral("releases.json")),
        R"([{"platform":"linux","versionCode":2,"url":"downloads/a.deb"}])");
    // The fixture's client names the host "test"; an unusable one is replaced.
    const QByteArray bytes = RawHttpClient::request(
        "POST", kUpdateInfo, {}, R"({"appId":"a","platform":"linux","versionCode":"1"})")
                                 .replace("Host: test", "Host: a b/c");
    // The Host value holds a space and a slash and cannot be part of a URL, so the link must be
    // built from the address that start() gave to setPublicAddress().
    const auto response = RawHttpClient::fetch(kAddress, m_engine->port(), bytes);
    ASSERT_TRUE(response);
    EXPECT_EQ(JsonUtils::parse(response->body.toStdString())["data"]["url"],
        QStringLiteral("http://127.0.0.62:%1/downloads/a.deb").arg(m_engine->port()).toStdString());

    writeFile(path(QStringLiteral("releases.json")),
        R"([{"platform":"linux","versionCode":3,"url":"downloads/bb.deb"}])");
    // The service was not restarted, so this answer shows that it picks up the rewritten file.
    // Here the host "test" is usable and goes into the link.
    EXPECT_EQ(ask()["data"]["url"], "http://test/downloads/bb.deb");
    writeFile(path(QStringLiteral("releases.json")), "not json");
    // A file that does not parse counts as having no release. The client gets neither an error nor
    // the release read before.
    EXPECT_EQ(ask()["code"], 10013);
}

TEST_F(RegistryServiceTest, DownloadsAreServedOnlyFromTheDownloadsFolder)
{
    const QByteArray installer(200'000, 'i');
    writeFile(path(QStringLiteral("downloads/wharfline.deb")), installer);
    ASSERT_TRUE(QDir(path(QStringLiteral("downloads"))).mkpath(QStringLiteral("1.2")));
    writeFile(path(QStringLiteral("downloads/1.2/setup.exe")), "exe");
    writeFile(path(QStringLiteral("secret.txt")), "outside");
    // One link has an absolute target and the next a relative one, which is resolved from the
    // folder of the link: ../secret.txt seen from downloads is the same file in the data folder.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("secret.txt")), path(QStringLiteral("downloads/link.txt"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("../secret.txt"), path(QStringLiteral("downloads/rel.txt"))));

    // The paths with dots lead to secret.txt, which exists, so a 404 there comes from the refusal
    // and not from a missing file. %2e%2e is ".." percent-encoded, and the double slash leaves the
    // absolute path /etc/passwd after the prefix. Folders are not listed either, with or without a
    // trailing slash.
    const std::pair<QByteArray, int> cases[] = {
        { "/downloads/wharfline.deb", 200 },
        { "/downloads/1.2/setup.exe", 200 },
        { "/downloads/missing.deb", 404 },
        { "/downloads/", 404 },
        { "/downloads/1.2", 404 },
        { "/downloads/../secret.txt", 404 },
        { "/downloads/1.2/../../secret.txt", 404 },
        { "/downloads/%2e%2e/secret.txt", 404 },
        { "/downloads//etc/passwd", 404 },
        { "/downloads/link.txt", 404 },
        { "/downloads/rel.txt", 404 },
        { "/elsewhere", 404 },
    };
    for (const auto& [target, status] : cases) {
        SCOPED_TRACE(target.toStdString());
        const auto response = m_client.get(target);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, status);
        EXPECT_FALSE(response->body.contains("outside"));
    }
    const auto response = m_client.get("/downloads/wharfline.deb");
    ASSERT_TRUE(response);
    // Compares all 200,000 bytes, so a body cut short or sent in the wrong order would fail even
    // with status 200.
    EXPECT_EQ(response->body, installer);
}

TEST_F(RegistryServiceTest, ErrorReportsAndFeedbackAreStored)
{
    // The raw string needs the delimiter J because the version text "1.2.6(18)" contains a
    // parenthesis followed by a quote, which would end a plain one.
    const auto logs
        = nlohmann::ordered_json::parse(R"J({"appId":"zx","platformType":"linux","appUuid":"app-1",
        "deviceModel":"box","systemInfo":"Debian 12","logs":[
        {"logTimeMs":1,"logType":"error","logContent":"first","userId":"","appVersion":"1.2.6(18)"},
        {"logTimeMs":2,"logType":"crash","logContent":"second\nstack","userId":"","appVersion":"1.2.6(18)"}]})J");
    EXPECT_EQ(m_client.call(kLogReport, logs).dump(), R"({"code":200,"message":"","data":null})");
    const auto feedback
        = nlohmann::ordered_json::parse(R"({"appId":"wharfline-desktop","pType":5,"appUuid":"app-1",
        "versionCode":"18","content":"它很好用","reportTimeMs":1700000000000,"emailAddr":"","systemInfo":"Linux6.1",
        "userId":""})");
    EXPECT_EQ(m_client.call(kFeedback, feedback).dump(), R"({"code":200,"message":"","data":null})");

    // Keys that only say "nothing" may be left out.
    EXPECT_EQ(
        m_client.call(kLogReport, nlohmann::ordered_json::parse(R"({"logs":[{"logTimeMs":3}]})"))["code"],
        200);
    EXPECT_EQ(m_client.call(kFeedback, nlohmann::ordered_json::parse(R"({"content":"short"})"))["code"], 200);
    auto node = nodeInfo(QStringLiteral("node"), QStringLiteral("10.0.0.1"), 80);
    node.erase("userId");
    EXPECT_EQ(m_client.call(kUpdateNode, node)["code"], 200);

    const DatabaseReader reader(dbPath());
    // The time 3 marks the report that was sent without an appId; the missing value is stored as
    // an empty string, not as NULL, which this comparison would not match.
    EXPECT_EQ(reader.column(
                  QStringLiteral("SELECT count(*) FROM log_reports WHERE log_time_ms = 3 AND app_id = ''")),
        QVariantList { 1 });
    // One request with two logs gives two rows, each repeating the app and device fields sent
    // once. The reader returns one column only, so the fields are joined into one text. In SQL a
    // single NULL would make the whole text NULL, so this also shows that each joined field has a
    // value.
    EXPECT_EQ(reader.column(QStringLiteral(
                  "SELECT app_id || '|' || platform_type || '|' || app_uuid || '|' || device_model || '|' ||"
                  " system_info || '|' || log_time_ms || '|' || log_type || '|' || log_content || '|' || "
                  "app_version"
                  " FROM log_reports WHERE log_time_ms < 3 ORDER BY id")),
        (QVariantList { QStringLiteral("zx|linux|app-1|box|Debian 12|1|error|first|1.2.6(18)"),
            QStringLiteral("zx|linux|app-1|box|Debian 12|2|crash|second\nstack|1.2.6(18)") }));
    // Takes the first row only, as the short feedback is stored after it. The empty e-mail address
    // shows as two bars in a row.
    EXPECT_EQ(
        reader.column(QStringLiteral(
            "SELECT app_id || '|' || p_type || '|' || app_uuid || '|' || version_code || '|' || content || "
            "'|' ||"
            " report_time_ms || '|' || email_addr || '|' || system_info FROM feedback ORDER BY id LIMIT 1")),
        QVariantList { QStringLiteral("wharfline-desktop|5|app-1|18|它很好用|1700000000000||Linux6.1") });
}

TEST_F(RegistryServiceTest, SignedRequestsMustCarryAValidFreshSignature)
{
    // The signature's time is compared with the fake clock, so the timestamps are derived from it
    // and not from the system time. The factor 1000 turns milliseconds into microseconds.
    const qint64 nowUs = m_clock.nowMs() * 1000;
    const QByteArray timestamp = QByteArray::number(nowUs);
    struct Case
    {
        const char* name;
        QList<QByteArray> headers;
        int status;
    };
    // The offsets are microseconds: 240,000,000 is four minutes and still accepted, 360,000,000 is
    // six and refused, whether late or early. Sending neither header is allowed, but one without
    // the other is refused. "12a4" is signed with the right secret, so only its not being a number
    // can refuse it.
    const Case cases[] = {
        { "unsigned", {}, 200 },
        { "signed now", signature(nowUs), 200 },
        { "four minutes late", signature(nowUs - 240'000'000), 200 },
        { "six minutes late", signature(nowUs - 360'000'000), 401 },
        { "six minutes early", signature(nowUs + 360'000'000), 401 },
        { "other secret", signature(nowUs, QStringLiteral("other")), 401 },
        { "upper-case sign",
            { "timestamp: " + timestamp, "sign: " + RequestSignature::sign(timestamp, kSecret).toUpper() },
            401 },
        { "timestamp only", { "timestamp: " + timestamp }, 401 },
        { "sign only", { "sign: " + RequestSignature::sign(timestamp, kSecret) }, 401 },
        { "not a number", { "timestamp: 12a4", "sign: " + RequestSignature::sign("12a4", kSecret) }, 401 },
    };
    writeFile(path(QStringLiteral("downloads/file.bin")), "bytes");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = m_client.post(kLookup, R"({"nodeUuidList":[]})", c.headers);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        // The same headers go to a download as well, since the check covers GET requests for files
        // and not just the JSON routes.
        const auto download = m_client.get("/downloads/file.bin", c.headers);
        ASSERT_TRUE(download);
        EXPECT_EQ(download->status, c.status);
    }
}

TEST_F(RegistryServiceTest, BodiesOverTheirRouteCapAreRefused)
{
    auto node = nodeInfo(QStringLiteral("node"), QStringLiteral("10.0.0.1"), 80);
    // The value alone is as long as the cap, so the JSON around it takes the body over. The huge
    // log report below passes its own cap in the same way.
    node["userId"] = std::string(RegistryService::kMaxJsonBody, 'x');
    auto logs = nlohmann::ordered_json::parse(R"({"appId":"zx","logs":[]})");
    logs["logs"].push_back({ { "logTimeMs", 1 }, { "logContent", std::string(200'000, 'l') } });
    auto hugeLogs = logs;
    hugeLogs["logs"][0]["logContent"] = std::string(RegistryService::kMaxLogReportBody, 'l');

    // The body of spaces is one byte over the cap and is not JSON. Parsed, it would have given
    // status 200 with the parameter error, so the 413 shows that size is judged first.
    const std::tuple<const char*, std::string, int> cases[] = {
        { kUpdateNode, node.dump(), 413 },
        { kFeedback, std::string(RegistryService::kMaxJsonBody + 1, ' '), 413 },
        { kLogReport, logs.dump(), 200 },
        { kLogReport, hugeLogs.dump(), 413 },
    };
    for (const auto& [route, body, status] : cases) {
        SCOPED_TRACE(std::string(route) + " " + std::to_string(body.size()));
        const auto response = m_client.post(route, QByteArray::fromStdString(body));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, status);
    }
    EXPECT_EQ(lookup({ QStringLiteral("node") })["data"].size(), 0u);
}

// An outsider who knows a node's id (it travels in every node list) tries
// to take its record before the node registers: pointing it at the node's
// own address from elsewhere is refused, so the node can still register
// with its key and lookups answer where it really is.
TEST_F(RegistryServiceTest, ANodeRegistersOnlyTheAddressItSendsFrom)
{
    // Default options turn the check of the sender's address back on, which SetUp() had switched
    // off.
    start({});
    const RegistryClient node = clientFrom("127.0.0.51");
    const RegistryClient outsider = clientFrom("127.0.0.52");
    const QString uuid = QStringLiteral("node-x");

    const auto claimed = outsider.post(kUpdateNode,
        QByteArray::fromStdString(nodeInfo(uuid, QStringLiteral("127.0.0.51"), 9000, kKeyB).dump()));
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->status, 200);
    EXPECT_EQ(claimed->body, R"({"code":10403,"message":"节点地址与请求来源不符","data":null})");
    EXPECT_EQ(lookup({ uuid })["data"].size(), 0u);

    EXPECT_EQ(node.call(kUpdateNode, nodeInfo(uuid, QStringLiteral("127.0.0.51"), 9001, kKeyA))["code"], 200);
    // Not even the key's owner may name another address.
    EXPECT_EQ(
        node.call(kUpdateNode, nodeInfo(uuid, QStringLiteral("127.0.0.53"), 9002, kKeyA))["code"], 10403);
    const auto found = lookup({ uuid });
    ASSERT_EQ(found["data"].size(), 1u);
    EXPECT_EQ(found["data"][0]["ipAddress"], "127.0.0.51");
    EXPECT_EQ(found["data"][0]["port"], 9001);

    // Behind address translation the check is off; the key still guards.
    RegistryService::Options translated;
    translated.checkNodeAddress = false;
    start(translated);
    // Made after the restart, because the clients above hold the port of the engine that is gone.
    // The record itself is still in the store, along with its key, so kKeyB is refused although
    // the address no longer matters.
    const RegistryClient router = clientFrom("127.0.0.54");
    EXPECT_EQ(
        router.call(kUpdateNode, nodeInfo(uuid, QStringLiteral("192.168.1.9"), 9003, kKeyA))["code"], 200);
    EXPECT_EQ(
        router.call(kUpdateNode, nodeInfo(uuid, QStringLiteral("192.168.1.8"), 9004, kKeyB))["code"], 10401);
    EXPECT_EQ(lookup({ uuid })["data"][0]["ipAddress"], "192.168.1.9");
}

// The n-th node id a sender makes up, registered for its own address.
std::string newNode(int n, const char* source)
{
    return nodeInfo(
        QStringLiteral("node-%1-%2").arg(QLatin1String(source)).arg(n), QLatin1String(source), 9000)
        .dump();
}

TEST_F(RegistryServiceTest, ReportsAndNewNodesFromOneAddressAreLimitedPerMinute)
{
    start({});
    struct Case
    {
        // The number matters to the node route, where only ids not yet stored count. The report
        // routes use fixed(), which ignores both arguments, as each report counts.
        const char* route;
        // The n-th request from that address.
        std::function<std::string(int n, const char* source)> body;
        const char* table;
        int limit;
        const char* busy;
        const char* other;
    };
    const auto fixed
        = [](const char* body) { return [body](int, const char*) { return std::string(body); }; };
    const RegistryService::Options defaults;
    // The limits come from the default options, so the test follows them when they change. Each
    // route has its own two senders and its own table, so no case depends on the counts of
    // another.
    const Case cases[] = {
        { kLogReport, fixed(R"({"logs":[{"logTimeMs":1,"logContent":"trace"}]})"), "log_reports",
            defaults.logReportsPerMinute, "127.0.0.41", "127.0.0.42" },
        { kFeedback, fixed(R"({"content":"hello"})"), "feedback", defaults.feedbackPerMinute, "127.0.0.43",
            "127.0.0.44" },
        { kUpdateNode, newNode, "nodes", defaults.newNodesPerMinute, "127.0.0.45", "127.0.0.46" },
    };
    const DatabaseReader reader(dbPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        // One counter serves both senders and goes on after the window has passed, so each request
        // for a node brings a new id.
        int sent = 0;
        const auto send = [this, &c, &sent](const char* source) {
            const auto response
                = clientFrom(source).post(c.route, QByteArray::fromStdString(c.body(++sent, source)));
            return response ? response->body : QByteArray("no answer");
        };
        for (int i = 0; i < c.limit; ++i)
            ASSERT_EQ(send(c.busy), R"({"code":200,"message":"","data":null})") << i;
        EXPECT_EQ(send(c.busy), R"({"code":10429,"message":"请求过于频繁","data":null})");
        EXPECT_EQ(send(c.other), R"({"code":200,"message":"","data":null})");
        // The limit's worth of rows came from the busy sender and one from the other. The refused
        // request must have left none, or the count would be two above the limit.
        EXPECT_EQ(reader.column(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(c.table))),
            QVariantList { c.limit + 1 });
        // Once a whole window has passed on the fake clock, the busy sender may send again.
        m_clock.advance(AddressRateLimit::kWindowMs);
        EXPECT_EQ(send(c.busy), R"({"code":200,"message":"","data":null})");
    }
}

// A node reports whenever its server starts, however often that is; only
// ids the registry does not hold count against the sender's limit.
TEST_F(RegistryServiceTest, UpdatesOfAStoredNodeAreNeverLimited)
{
    start({});
    const char* const source = "127.0.0.47";
    const RegistryClient node = clientFrom(source);
    const int limit = RegistryService::Options().newNodesPerMinute;
    const QString own = QStringLiteral("node-own");
    const auto update = [&](int port) {
        return node.call(kUpdateNode, nodeInfo(own, QLatin1String(source), port, kKeyA))["code"];
    };
    ASSERT_EQ(update(9000), 200);
    // The clock stands still throughout this test, so these updates, three times the limit in
    // number, fall into one window together with the registration and the new ids that follow.
    for (int i = 1; i <= 3 * limit; ++i)
        ASSERT_EQ(update(9000 + i), 200) << i;

    // The updates left the new ids their whole share, less the record itself.
    const auto addNew = [&](int n) {
        const auto response = node.post(kUpdateNode, QByteArray::fromStdString(newNode(n, source)));
        return response ? response->body : QByteArray("no answer");
    };
    // The first registration of node-own took one place, so limit - 1 new ids still fit. With a
    // limit of 10, ids 1 to 9 would be accepted and the tenth refused.
    for (int n = 1; n < limit; ++n)
        ASSERT_EQ(addNew(n), R"({"code":200,"message":"","data":null})") << n;
    EXPECT_EQ(addNew(limit), R"({"code":10429,"message":"请求过于频繁","data":null})");

    // With the share spent, its stored records still move.
    EXPECT_EQ(update(9500), 200);
    // This is the id that addNew(1) stored. It was registered without a key, so the update needs
    // none.
    EXPECT_EQ(node.call(kUpdateNode,
                  nodeInfo(QStringLiteral("node-%1-1").arg(QLatin1String(source)), QLatin1String(source),
                      9600))["code"],
        200);
    EXPECT_EQ(lookup({ own })["data"][0]["port"], 9500);
}

TEST_F(RegistryServiceTest, ReportsOlderThanTheRetentionPeriodAreDropped)
{
    constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;
    const auto report = [this](const char* text) {
        nlohmann::ordered_json feedback;
        feedback["content"] = text;
        nlohmann::ordered_json logs;
        // The outer braces make an array with one element, and the pairs inside make that element
        // an object.
        logs["logs"] = { { { "logTimeMs", 1 }, { "logContent", text } } };
        EXPECT_EQ(m_client.call(kFeedback, feedback)["code"], 200);
        EXPECT_EQ(m_client.call(kLogReport, logs)["code"], 200);
    };
    report("old");
    m_clock.advance(29 * kDayMs);
    report("recent");
    // The first report is now 29 days old and has to survive, so the drop must find nothing to
    // remove. Two days later it is 31 days old and goes, while the second, two days old, stays.
    EXPECT_TRUE(m_service->dropExpired());
    const DatabaseReader reader(dbPath());
    EXPECT_EQ(reader.column(QStringLiteral("SELECT count(*) FROM feedback")), QVariantList { 2 });

    m_clock.advance(2 * kDayMs);
    EXPECT_TRUE(m_service->dropExpired());
    EXPECT_EQ(reader.column(QStringLiteral("SELECT content FROM feedback")),
        QVariantList { QStringLiteral("recent") });
    EXPECT_EQ(reader.column(QStringLiteral("SELECT log_content FROM log_reports")),
        QVariantList { QStringLiteral("recent") });
}

// A record's age is the service's time of its last update, not the time the
// node puts in its body (the same in every update here).
TEST_F(RegistryServiceTest, NodesNotUpdatedForTheirRetentionPeriodAreDropped)
{
    constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;
    // Both cases move the clock by this default, so the records that are kept for ever reach the
    // same age at which the others are dropped.
    const qint64 retentionMs = RegistryService::Options().nodeRetentionMs;
    struct Case
    {
        const char* name;
        qint64 retentionMs;
        std::vector<std::string> keptPastIt;
    };
    // A retention of 0 switches the dropping of nodes off; it does not mean that they expire at
    // once.
    const Case cases[] = {
        { "default retention", retentionMs, { "updated" } },
        { "kept for ever", 0, { "stale", "updated" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryService::Options options;
        options.checkNodeAddress = false;
        options.nodeRetentionMs = c.retentionMs;
        start(options);
        // The store outlives the restart, so the prefix keeps the records of one case apart from
        // those of the other.
        const QString prefix = QLatin1String(c.name) + QLatin1Char('-');
        // Asks for the two records by id and returns the names without the prefix. Lookups keep
        // the order asked, so the result can be compared as a list.
        const auto kept = [&] {
            const auto found
                = lookup({ prefix + QStringLiteral("stale"), prefix + QStringLiteral("updated") });
            std::vector<std::string> names;
            for (const auto& item : found["data"])
                names.push_back(item["nodeUuid"].get<std::string>().substr(size_t(prefix.size())));
            return names;
        };
        for (const char* name : { "stale", "updated" })
            ASSERT_EQ(
                m_client.call(kUpdateNode,
                    nodeInfo(prefix + QLatin1String(name), QStringLiteral("10.0.0.1"), 80, kKeyA))["code"],
                200);
        m_clock.advance(100 * kDayMs);
        ASSERT_EQ(
            m_client.call(kUpdateNode,
                nodeInfo(prefix + QStringLiteral("updated"), QStringLiteral("10.0.0.2"), 81, kKeyA))["code"],
            200);

        // Together with the 100 days already passed, this brings the stale record to exactly its
        // retention period, while the updated one is 100 days younger. The default must be longer
        // than 100 days, or the clock would not move forward here.
        m_clock.advance(retentionMs - 100 * kDayMs);
        EXPECT_TRUE(m_service->dropExpired());
        EXPECT_EQ(kept(), (std::vector<std::string> { "stale", "updated" }));
        // A record exactly as old as the period is still kept; one millisecond more and it goes.
        m_clock.advance(1);
        EXPECT_TRUE(m_service->dropExpired());
        EXPECT_EQ(kept(), c.keptPastIt);
    }
}
}
