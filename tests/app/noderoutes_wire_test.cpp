/*
 * Sends hand-built HTTP requests to a running node process and checks status codes, JSON envelopes
 * and bodies, from plain routes through tokens and refusals to load and hostile nesting. One node
 * serves the whole fixture suite, so files and peers left by one test are still there for the
 * next. Static helpers read its port from its output, make tokens and turn an answer into a status
 * and JSON. The clipboard test stands apart and starts two nodes of its own.
 */
#include "core/jsonutils.h"
#include "core/sharepreferenceutils.h"
#include "peers/httpclients.h"
#include "peers/httphelper.h"
#include "server/nodepwdmgr.h"

#include "tests/support/rawhttpclient.h"
#include "tests/support/nodeprocess.h"
#include "tests/support/socketcrowd.h"
#include "tests/support/testutils.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace {
// The node lives in static members because the suite hooks are static and a new fixture object is
// made for each test. It is started with password "pb" and a shared text, and the tests below
// depend on both.
struct WireFixture : ::testing::Test
{
    static inline QTemporaryDir* dir = nullptr;
    static inline NodeProcess* node = nullptr;
    static constexpr const char* kIp = "127.0.0.5";

    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        node = new NodeProcess(dir->path(), { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.5"),
                                              QStringLiteral("--node-password"), QStringLiteral("pb"),
                                              QStringLiteral("--share-text"), QStringLiteral("秘密文本") });
        // The result of this wait is not asserted here. If no address was printed, port() gives 0,
        // and CheckAndCatchAll reports that with the node's output.
        node->waitForOutput(QStringLiteral("address: "));
    }
    static void TearDownTestSuite()
    {
        // The process goes first, since it works inside the directory that the second delete
        // removes.
        delete node;
        delete dir;
    }

    static quint16 port() { return quint16(node->lastValue(QStringLiteral("address")).section(':', 1).toUInt()); }

    // One request on a fresh connection; the answer's JSON (null when none).
    static std::pair<int, nlohmann::ordered_json> call(const QByteArray& method, const QByteArray& path,
                                                      const QByteArray& body = {})
    {
        // Status 0 means that the connection failed or no answer came, which no real HTTP status
        // can be confused with.
        RawHttpClient client;
        if (!client.connectTo(QHostAddress(QString::fromLatin1(kIp)), port()))
            return { 0, nullptr };
        client.send(RawHttpClient::request(method, path, { "Content-Type: application/json" }, body));
        const auto response = client.readResponse();
        if (!response)
            return { 0, nullptr };
        // With exceptions turned off, a body that is not JSON becomes a discarded value instead of
        // a throw, so a test can still check the status of a 500 answer.
        return { response->status,
                 nlohmann::ordered_json::parse(response->body.toStdString(), nullptr, false) };
    }

    static QByteArray uploadRequest(const QByteArray& contentType, const QByteArray& body)
    {
        // Content-Length is taken from the body as given. A form cut off in the middle is thus
        // still a complete HTTP request, and it is the form reader that has to deal with it.
        return "POST /filemgr/uploadFile HTTP/1.1\r\nHost: t\r\nContent-Type: " + contentType
            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    static QByteArray tokenFor(const QString& password)
    {
        // The same time goes into the token in clear and inside the encrypted text, so the clock
        // is read once and the string used twice. A token made from another password has the same
        // shape and is refused with code 10000.
        const QString ts = QString::number(QDateTime::currentMSecsSinceEpoch());
        nlohmann::ordered_json token;
        token["ts"] = ts.toStdString();
        token["data"] = NodePwdMgr::encryptText(password, QStringLiteral("{\"ts\":\"%1\"}").arg(ts)).toStdString();
        return QByteArray::fromStdString(token.dump());
    }
};
}

TEST_F(WireFixture, CheckAndCatchAll)
{
    ASSERT_NE(port(), 0) << qPrintable(node->output());
    // One connection carries all the requests of this test, so each answer must be read in full
    // before the next request is sent.
    RawHttpClient client;
    ASSERT_TRUE(client.connectTo(QHostAddress(QString::fromLatin1(kIp)), port()));
    client.send(RawHttpClient::request("GET", "/check"));
    const auto check = client.readResponse();
    ASSERT_TRUE(check);
    EXPECT_EQ(check->body, QByteArray(R"({"code":200,"message":"","data":""})"));
    EXPECT_EQ(check->header("content-type"), QByteArray("application/json;charset=utf-8"));
    // The file routes are POST only: other methods fall through to the catch-all.
    for (const auto& [method, path] : { std::pair<QByteArray, QByteArray> { "DELETE", "/nowhere" },
                                        { "GET", "/filemgr/downloadFile" }, { "HEAD", "/filemgr/downloadFile" },
                                        { "GET", "/filemgr/getFileList" } }) {
        client.send(RawHttpClient::request(method, path));
        // The second argument marks a HEAD answer. Such an answer has no body even if its headers
        // announce a length, so a reader waiting for those bytes would run into the timeout.
        const auto missing = client.readResponse(5000, method == "HEAD");
        ASSERT_TRUE(missing) << method.constData() << ' ' << path.constData();
        EXPECT_EQ(missing->status, 404);
        if (method != "HEAD") {
            EXPECT_EQ(missing->body, QByteArray("Page not found"));
        }
    }
}

TEST_F(WireFixture, FileRoutesAreMountedWithTheTokenCheck)
{
    const QByteArray uri = R"("uri":"sddefault:")";
    // A wrong password does not show in the HTTP status, which stays 200; the refusal is the code
    // inside the envelope.
    const auto wrong = call("POST", "/filemgr/getFileList", "{" + uri + R"(,"apiAuth":)" + tokenFor("nope") + "}");
    EXPECT_EQ(wrong.first, 200);
    EXPECT_EQ(wrong.second["code"], 10000);
    const auto listed = call("POST", "/filemgr/getFileList", "{" + uri + R"(,"apiAuth":)" + tokenFor("pb") + "}");
    EXPECT_EQ(listed.second["code"], 200);
    EXPECT_TRUE(listed.second["data"].is_array());
}

TEST_F(WireFixture, SaveDirListShowsNoPaths)
{
    const auto [status, json] = call("GET", "/getSaveDirList");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(json["code"], 200);
    ASSERT_TRUE(json["data"].is_array());
    // The exact text can be compared because ordered_json keeps the keys in the order in which
    // they arrived.
    EXPECT_EQ(json["data"][0].dump(), R"({"name":"默认存储空间","sdId":"sddefault"})");
    // Searches the whole answer, not just the first space, so a path under any key or in any entry
    // would be found.
    EXPECT_EQ(json.dump().find("path"), std::string::npos);
}

TEST_F(WireFixture, ClientReadsTheSpaces)
{
    QTemporaryDir own;
    FakeClock clock;
    SharePreferenceUtils prefs(own.filePath(QStringLiteral("p.json")));
    NodePwdMgr pwdMgr(prefs, clock, DataProtectUtils(QString(32, QLatin1Char('k'))), [] { return QStringLiteral("me"); });
    HttpClients clients;
    // Calls the route through the program's own HTTP client, running in the test process with its
    // own preferences and password manager. This covers the reading side of the answer that the
    // test above checks as raw JSON.
    const auto result = runTask(HttpHelper::getSaveDirList(
        NodeCallContext { clients, pwdMgr, clock }, QStringLiteral("http://127.0.0.5:%1").arg(port())));
    ASSERT_TRUE(result.isSuccess()) << qPrintable(result.errorValue().message);
    ASSERT_FALSE(result.data()->isEmpty());
    EXPECT_EQ(result.data()->first().sdId, QStringLiteral("sddefault"));
    EXPECT_EQ(result.data()->first().name, QStringLiteral("默认存储空间"));
}

TEST_F(WireFixture, RefusalsOfTheNodeRoutes)
{
    // Two kinds of refusal are told apart. JSON that parses but has missing or mistyped fields
    // gets status 200 with a code, as {"pwd":7} gives -1. A body that cannot be parsed, is nested
    // too deeply or is not an object, such as [1], gets 500. In the last row the brackets alone
    // are kMaxDepth deep and the object around them adds one more level.
    const struct
    {
        const char* path;
        QByteArray body;
        int status;
        int code;
        const char* message;
    } cases[] = {
        { "/cconnect", R"({"pwd":"bad"})", 200, 10000, "密码错误" },
        { "/cconnect", R"({})", 200, 10000, "密码错误" },
        { "/cconnect", R"({"pwd":7})", 200, -1, "参数错误" },
        { "/connect",
            R"({"nodeName":"","nodeAddress":"","canRecv":true,"canSend":true,"nodeUuid":"","nodeInfo":"","nodePlat":"","apiAuth":{}})",
            200, -1, "参数错误" },
        { "/connect", R"({"nodeName":"x"})", 200, -1, "参数错误" },
        { "/syncTransferNodeContext", R"({"nodeUuid":"a","context":{"nodeList":[]},"apiAuth":{}})", 200, -1,
            "参数错误" },
        { "/getShareContent", "{\"apiAuth\":" + tokenFor(QStringLiteral("wrong")) + "}", 200, 10000,
            "密码错误" },
        { "/connect", "[1]", 500, 0, "" },
        // Peers send their list first; it is read apart from the rest.
        { "/syncTransferNodeContext", R"({"context":{"nodeList":[]},"nodeUuid":"a","apiAuth":{}})", 200, -1,
            "参数错误" },
        { "/syncTransferNodeContext", R"({"context":{"nodeList":[]},"nodeUuid":"","pList":"","apiAuth":{}})",
            200, -1, "参数错误" },
        { "/syncTransferNodeContext", R"({"context":{"nodeList":[},"nodeUuid":"a"})", 500, 0, "" },
        { "/syncTransferNodeContext", R"({"context":{"nodeList":[]},"nodeUuid":"a",})", 500, 0, "" },
        { "/syncTransferNodeContext", R"({"context":{"nodeList":[]},"nodeUuid":"a"} x)", 500, 0, "" },
        // At the nesting bound as a whole, though not as a part.
        { "/syncTransferNodeContext",
            R"({"context":)" + QByteArray(JsonUtils::kMaxDepth, '[') + QByteArray(JsonUtils::kMaxDepth, ']')
                + R"(,"nodeUuid":"a"})",
            500, 0, "" },
    };
    for (const auto& c : cases) {
        const auto [status, json] = call("POST", c.path, c.body);
        EXPECT_EQ(status, c.status) << c.path << " " << c.body.constData();
        // The envelope is compared only for status 200, so the code and message in the 500 rows
        // are fillers.
        if (c.status != 200)
            continue;
        EXPECT_EQ(json["code"], c.code) << c.path << " " << c.body.constData();
        EXPECT_EQ(json["message"], c.message) << c.path << " " << c.body.constData();
        EXPECT_EQ(json["data"], "") << c.path; // a refusal carries no text, no list
    }
}

TEST_F(WireFixture, PasswordGetsATokenThatOpensTheSharedText)
{
    const auto [status, token] = call("POST", "/cconnect", R"({"pwd":"pb"})");
    ASSERT_EQ(token["code"], 200);
    ASSERT_TRUE(token["data"].is_object());
    // The token is handed back exactly as "/cconnect" gave it. The nested braces build an object
    // with the single key "apiAuth", not an array.
    const QByteArray body = QByteArray::fromStdString(nlohmann::ordered_json { { "apiAuth", token["data"] } }.dump());
    const auto [shareStatus, share] = call("POST", "/getShareContent", body);
    EXPECT_EQ(share["code"], 200);
    EXPECT_EQ(share["data"]["content"], "秘密文本");
    EXPECT_TRUE(share["data"]["lastModifyTimeMs"].is_number_integer());
    // The token from a password also opens "/cconnect" itself.
    EXPECT_EQ(call("POST", "/cconnect", body).second["code"], 200);
}

TEST_F(WireFixture, UploadFormsThatCannotBeReadAnswerTheEnvelope)
{
    const QByteArray boundary = "b0undary";
    // Each part opens with two dashes and the boundary. The closing line, which has two more
    // dashes at its end, is left to the table so that a row can leave it out.
    auto part = [&](const QByteArray& name, const QByteArray& content) {
        return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + content
            + "\r\n";
    };
    QByteArray manyParts;
    for (int i = 0; i < 20; ++i)
        manyParts += part("p" + QByteArray::number(i), "v");
    const QByteArray formType = "multipart/form-data; boundary=" + boundary;
    // Each row breaks the form in a different way: no boundary in the header, 20 parts, a text
    // part of 100 KiB, and a second part that stops inside its header. All must give the same
    // envelope with status 200 and not a dropped connection.
    const struct
    {
        const char* label;
        QByteArray contentType;
        QByteArray body;
    } cases[] = {
        { "no boundary", "multipart/form-data", part("apiAuth", "{}") },
        { "too many parts", formType, manyParts + "--" + boundary + "--\r\n" },
        { "oversize text part", formType,
            part("apiAuth", QByteArray(100 * 1024, 'a')) + "--" + boundary + "--\r\n" },
        { "cut short", formType, part("apiAuth", "{}") + "--" + boundary + "\r\nContent-Disposition: form-" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto response = RawHttpClient::fetch(
            QHostAddress(QString::fromLatin1(kIp)), port(), uploadRequest(c.contentType, c.body));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->header("content-type"), QByteArray("application/json;charset=utf-8"));
        EXPECT_EQ(response->body, QByteArray(R"({"code":-1,"message":"内部错误","data":""})"));
    }
}

TEST_F(WireFixture, HundredDownloadsStartedAtOnceAllArrive)
{
    // A selection of a hundred files: the peer starts every download at once.
    const QString folder = dir->path() + QStringLiteral("/file/selection");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The fill letter repeats every 26 files, so the number at the end tells them apart: files 0
    // and 26 are both filled with "a" but end in "0" and "26". An answer sent to the wrong
    // connection would not match.
    auto contentOf = [](int i) { return QByteArray(32 * 1024, char('a' + i % 26)) + QByteArray::number(i); };
    for (int i = 0; i < 100; ++i) {
        QFile file(folder + QStringLiteral("/f%1.bin").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contentOf(i));
    }
    const QHostAddress peer(QStringLiteral("127.0.0.8"));
    // All hundred requests are sent on their own connections before the first answer is read, so
    // the node has them open together. Reading inside the sending loop would turn this into one
    // download after another.
    std::vector<std::unique_ptr<RawHttpClient>> downloads;
    for (int i = 0; i < 100; ++i) {
        downloads.push_back(std::make_unique<RawHttpClient>());
        ASSERT_TRUE(downloads.back()->connectTo(QHostAddress(QString::fromLatin1(kIp)), port(), peer));
        const QByteArray body = R"({"uri":"sddefault:/selection/f)" + QByteArray::number(i)
            + R"(.bin","apiAuth":)" + tokenFor(QStringLiteral("pb")) + "}";
        downloads.back()->send(RawHttpClient::request("POST", "/filemgr/downloadFile", {}, body));
    }
    int arrived = 0;
    for (int i = 0; i < 100; ++i) {
        const auto response = downloads[size_t(i)]->readResponse(15000);
        // Failures are counted instead of ending the loop, so the final check tells how many
        // downloads arrived.
        arrived += response && response->status == 200 && response->body == contentOf(i) ? 1 : 0;
    }
    EXPECT_EQ(arrived, 100);
}

TEST_F(WireFixture, CheckAnswersWhileSixHundredSlowClientsHang)
{
    constexpr int kSlow = 600;
    // Each connection needs a descriptor; the extra 100 leaves room for whatever else is open.
    // Where the limit cannot be raised that far, the test is skipped and does not fail.
    if (!SocketCrowd::reserveDescriptors(kSlow + 100))
        GTEST_SKIP() << "the descriptor limit cannot hold the crowd";
    const QHostAddress node(QString::fromLatin1(kIp));
    // Three ways to stall: headers that never end, a JSON body that stops early, and an upload
    // that stops early. The last is cut at 200 bytes, which is 127 bytes of headers and 73 of the
    // 4096 body bytes promised. Connection i takes opening i % 3, so each kind holds 200
    // connections.
    const QList<QByteArray> openings = {
        "GET /check HTTP/1.1\r\nHost: t\r\nX-Slow: ",
        "POST /filemgr/getFileList HTTP/1.1\r\nHost: t\r\nContent-Length: 4096\r\n\r\n{\"uri\":",
        uploadRequest("multipart/form-data; boundary=crowdBoundary", QByteArray(4096, 'u')).left(200),
    };
    SocketCrowd crowd;
    ASSERT_TRUE(crowd.open(node, port(), loopbackSources(11, 8), kSlow));
    for (int i = 0; i < kSlow; ++i)
        crowd.send(i, openings[i % openings.size()]);

    QElapsedTimer elapsed;
    elapsed.start();
    RawHttpClient client;
    ASSERT_TRUE(client.connectTo(node, port(), QHostAddress(QStringLiteral("127.0.0.100")), 2000));
    client.send(RawHttpClient::request("GET", "/check"));
    // Connecting and reading share one budget of 2 seconds: if connecting took 300 ms, 1700 ms are
    // left for the answer. The lower bound of 1 keeps the timeout positive.
    const auto check = client.readResponse(int(std::max<qint64>(1, 2000 - elapsed.elapsed())));
    ASSERT_TRUE(check) << "no answer to /check within 2 s";
    EXPECT_EQ(check->body, QByteArray(R"({"code":200,"message":"","data":""})"));

    // Once the crowd has gone, new connections must still be answered.
    crowd.close();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(call("GET", "/check").second["code"], 200);
}

TEST(ClipboardGroup, PeerAdoptsNewerTextOnSync)
{
    QTemporaryDir dirA, dirB;
    NodeProcess a(dirA.path(), { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.6"),
                                 QStringLiteral("--node-password"), QStringLiteral("pa"), QStringLiteral("--share-text"),
                                 QStringLiteral("from A\nsecond line") });
    // A has to be up before B is built, because B's command line takes A's address from A's
    // output.
    ASSERT_TRUE(a.waitForOutput(QStringLiteral("address: ")));
    NodeProcess b(dirB.path(), { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.7"),
                                 QStringLiteral("--connect"), a.lastValue(QStringLiteral("address")) + QStringLiteral("=pa"),
                                 QStringLiteral("--sync-share") });
    EXPECT_TRUE(b.waitForOutput(QStringLiteral("shared text: from A\nsecond line"))) << qPrintable(b.output());
}

// A peer's list is read once and then known by its text: a changed list,
// or one written twice in a body, must still be the one that counts.
TEST_F(WireFixture, SyncTakesThePeersCurrentList)
{
    // The extra text is placed after the first "context" and before the token, so a row can add a
    // second "context" to the same object.
    const auto syncBody = [](const char* name, const QByteArray& extra = {}) {
        TransferNode sender { QString::fromUtf8(name), QStringLiteral("http://127.0.0.66:51016"), true, true,
            QStringLiteral("5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e"), QStringLiteral("linux"),
            QStringLiteral("linux") };
        const auto wrap = std::make_shared<TransferNodeWrap>();
        *wrap->transferNode = sender;
        return R"({"context":)" + QByteArray::fromStdString(QuaymoverNodeContext { { wrap } }.toJson().dump())
            + R"(,"nodeUuid":"5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e","pList":"",)" + extra + R"("apiAuth":)"
            + tokenFor(QStringLiteral("pb")) + "}";
    };
    // Finds the sender by its uuid in the list the node answers with, which shows the name the
    // node now holds for it.
    const auto senderName = [](const nlohmann::ordered_json& answer) {
        for (const auto& node : answer["data"]["nodeList"]) {
            if (node["nodeUuid"] == "5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e")
                return node["nodeName"].get<std::string>();
        }
        return std::string("(missing)");
    };
    // The steps build on each other in one node, so their order matters: a list repeated
    // unchanged, a changed one, then the first text again, which must win over "two". The last
    // body holds "context" twice, with "one" before "three", and the later one must count.
    const struct
    {
        QByteArray body;
        const char* name;
    } steps[] = {
        { syncBody("one"), "one" },
        { syncBody("one"), "one" },
        { syncBody("two"), "two" },
        { syncBody("one"), "one" },
        { syncBody("one",
              R"("context":)"
                  + QByteArray::fromStdString(
                      nlohmann::ordered_json::parse(syncBody("three").toStdString())["context"].dump())
                  + ","),
            "three" },
    };
    for (const auto& step : steps) {
        const auto [status, answer] = call("POST", "/syncTransferNodeContext", step.body);
        ASSERT_EQ(status, 200);
        ASSERT_EQ(answer["code"], 200) << answer.dump();
        EXPECT_EQ(senderName(answer), step.name);
    }
}

// Deeply nested JSON needs no token to reach a route; each is refused as an
// unreadable body and the node goes on serving.
TEST_F(WireFixture, DeeplyNestedBodiesAreRefusedAndTheNodeStaysUp)
{
    const int depth = 100'000;
    // Builds 100,000 opening brackets followed by as many closing ones, so the JSON is well formed
    // and only its depth can be the reason for a refusal.
    const QByteArray nested = QByteArray(depth, '[') + QByteArray(depth, ']');
    const QByteArray body = R"({"uri":)" + nested + R"(,"apiAuth":{}})";
    struct Case
    {
        const char* path;
        int status;
    };
    // "/getShareContent" reports the refusal as code -1 under status 200, while the other four
    // answer 500.
    for (const Case& c : { Case { "/filemgr/getFileList", 500 }, Case { "/connect", 500 },
             Case { "/syncTransferNodeContext", 500 }, Case { "/cconnect", 500 },
             Case { "/getShareContent", 200 } }) {
        const auto [status, json] = call("POST", c.path, body);
        EXPECT_EQ(status, c.status) << c.path;
        if (c.status == 200) {
            EXPECT_EQ(json.value("code", 0), -1) << c.path;
        }
        // Asked after each route, so a node that went down is tied to the path that caused it;
        // call() would then give status 0.
        EXPECT_EQ(call("GET", "/check").first, 200) << "after " << c.path;
    }
}
