/*
 * Checks AppHttpHelper and LogReporter against a loopback HTTP server that each test scripts
 * through a handler. A test installs a handler, drives one call to its end with runTask, then
 * compares both the parsed result and the request the server recorded. Recorded requests pile up
 * on the fixture's server, so a check on the last one has to follow the call it belongs to. The
 * LogReporter test instead holds sockets open and answers them by hand, which lets it decide when
 * an upload ends.
 */
#include "vendor/apphttphelper.h"

#include "core/appconfig.h"
#include "core/envconfig.h"
#include "core/jsonutils.h"
#include "vendor/logreporter.h"

#include "tests/support/fakehttpserver.h"
#include "tests/support/testutils.h"

#include <QTcpSocket>

namespace {
const QString kKey = QString(64, QLatin1Char('a'));

// Members are built in the order they are declared: config needs the server's URL, and http is
// handed config, env and clock. Moving http above them would pass it objects that do not exist
// yet.
struct VendorFixture : ::testing::Test
{
    FakeHttpServer server { QStringLiteral("127.0.0.70") };
    AppConfig config = configFor(server.url());
    EnvConfig env { config };
    FakeClock clock;
    // The node key is handed over as a callback, not as a value, so a test can also notice whether
    // the helper asks for it at all.
    AppHttpHelper http { config, env, clock, QStringLiteral("u1"), [] { return kKey; },
        { 1000, 1000, 1000 } };
    LogCapture log;

    static AppConfig configFor(const QString& url)
    {
        AppConfig config = AppConfig::defaults();
        // The slash at the end makes the join with a path that starts with a slash meet two of
        // them; the path checks rely on that.
        config.webApiBaseUrl = url + QStringLiteral("/api/");
        config.appBaseUrl = url;
        return config;
    }
    // Needs at least one recorded request, as last() may not be called on an empty list. Parsing
    // drops the exact bytes, so tests that care about key order compare the raw body instead.
    nlohmann::ordered_json lastBody() const
    {
        return JsonUtils::parse(server.requests.last().body.toStdString());
    }
};

// One answer of the server and what the caller must see of it. An answer that cannot be read has
// code -1 and an empty codeText; hasData tells whether the data part was accepted.
struct AnswerCase
{
    const char* name;
    int status;
    const char* body;
    qint64 code;
    const char* codeText;
    const char* message;
    bool hasData;
};
}

TEST_F(VendorFixture, AnswersAreReadByOneSetOfRules)
{
    // Code and data are judged apart: the offer that lacks only forceUpdate keeps its code 200 but
    // loses its data. The code has to be a JSON number, so the text "200" ends like a missing
    // code, with -1.
    const AnswerCase cases[] = {
        { "offer", 200,
            R"({"code":200,"message":"","data":{"url":"http://x/p.deb","infos":"","forceUpdate":false}})",
            200, "200", "", true },
        { "latest", 200, R"({"code":10013,"message":"已是最新","data":null})", 10013, "10013", "已是最新",
            false },
        { "offer without forceUpdate", 200,
            R"({"code":200,"message":"","data":{"url":"http://x","infos":""}})", 200, "200", "", false },
        { "html", 200, "<html>busy</html>", -1, "", "网络错误", false },
        { "no code", 200, R"({"message":"","data":null})", -1, "", "网络错误", false },
        { "code as text", 200, R"({"code":"200","message":""})", -1, "", "网络错误", false },
        { "404", 404, "Not Found", -1, "", "服务器访问异常", false },
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The reason phrase is the same "X" in each row, so only the status and the body can make
        // the difference.
        server.setHandler(FakeHttpServer::answer(c.status, "X", c.body));
        const HttpResult<UpdateInfoRes> result
            = runTask(http.getUpdateInfo(QStringLiteral("linux"), QStringLiteral("7")));
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.codeText, QString::fromUtf8(c.codeText));
        EXPECT_EQ(result.message, QString::fromUtf8(c.message));
        EXPECT_EQ(result.data.has_value(), c.hasData);
    }
    // The texts of answers that could not be read are in the log.
    EXPECT_TRUE(log.console.contains(QStringLiteral("<html>busy</html>")));
    // Joined to the base URL with the doubled slash folded; keys in order.
    EXPECT_EQ(server.requests.last().path, QByteArray("/api/appupdate/getUpdateInfo"));
    // Compared as bytes, so the order of the keys counts too, and versionCode has to go out as
    // text, not as a number.
    EXPECT_EQ(server.requests.last().body,
        QByteArray(R"({"appId":"wharfline-desktop","platform":"linux","versionCode":"7"})"));
}

// A connection that is refused and one that stays silent are told apart by their messages, which
// the user may see; the silent one also has to end with code -1.
TEST_F(VendorFixture, RefusedAndSilentServersFailWithTheirOwnMessages)
{
    // Nothing listens on this port.
    AppConfig refused = configFor(QStringLiteral("http://127.0.0.71:9"));
    AppHttpHelper nowhere { refused, env, clock, QStringLiteral("u1"), [] { return kKey; },
        { 1000, 1000, 1000 } };
    EXPECT_EQ(runTask(nowhere.getNodeInfoList({})).message, QStringLiteral("未知错误"));

    // Accepts and never answers: the receive limit ends the call.
    server.setHandler([](const FakeHttpServer::Request&, QTcpSocket&) {});
    const HttpResult<QString> silent = runTask(http.updateNodeInfo(QStringLiteral("127.0.0.5"), 51016));
    EXPECT_EQ(silent.code, -1);
    EXPECT_EQ(silent.message, QStringLiteral("请求返回超时"));
}

TEST_F(VendorFixture, RegistryCallsCarryTheirBodiesAndTheNodeKey)
{
    server.setHandler(FakeHttpServer::answer(200, "OK",
        R"({"code":200,"message":"","data":[{"nodeUuid":"b","ipAddress":"127.0.0.8","port":51016,"updateTimeMs":5}]})"));
    const auto found = runTask(http.getNodeInfoList({ QStringLiteral("b") }));
    ASSERT_TRUE(found.data);
    ASSERT_EQ(found.data->size(), 1);
    EXPECT_EQ(found.data->at(0).ipAddress, QStringLiteral("127.0.0.8"));
    EXPECT_EQ(server.requests.last().body, QByteArray(R"({"nodeUuidList":["b"]})"));

    // A record of the wrong shape makes the whole list empty, the code still counts.
    server.setHandler(
        FakeHttpServer::answer(200, "OK", R"({"code":200,"message":"","data":[{"nodeUuid":"b"}]})"));
    const auto misshapen = runTask(http.getNodeInfoList({ QStringLiteral("b") }));
    EXPECT_EQ(misshapen.code, 200);
    // data is present but holds an empty list, so a caller has to look at the size and not only at
    // whether data is set.
    EXPECT_TRUE(misshapen.data && misshapen.data->isEmpty());

    // Success hangs on the code alone here: with data null, updateNodeInfo and reportFeedback
    // still count as successful.
    server.setHandler(FakeHttpServer::answer(200, "OK", R"({"code":200,"message":"","data":null})"));
    // Fixes the time that must appear as updateTimeMs in the body below.
    clock.set(1234);
    EXPECT_TRUE(runTask(http.updateNodeInfo(QStringLiteral("127.0.0.5"), 51016)).isSuccessful());
    EXPECT_EQ(server.requests.last().path, QByteArray("/api/quaymover/updateNodeInfo"));
    EXPECT_EQ(server.requests.last().body,
        QByteArray(
            R"({"nodeUuid":"u1","ipAddress":"127.0.0.5","port":51016,"updateTimeMs":1234,"userId":"",)")
            + R"("nodeKey":")" + kKey.toUtf8() + R"("})");

    // The missing mail address is sent as an empty string; the key is not left out.
    EXPECT_TRUE(runTask(http.reportFeedback(QStringLiteral("很好用"), QString())).isSuccessful());
    const auto feedback = lastBody();
    EXPECT_EQ(server.requests.last().path, QByteArray("/api/logans/feedback/report"));
    EXPECT_EQ(feedback["pType"], 5);
    EXPECT_EQ(feedback["emailAddr"], "");
    EXPECT_EQ(feedback["content"], "很好用");
}

// The default config counts as not configured. Each call then ends with a failure made up locally,
// and sentRequests staying at 0 shows that nothing went out.
TEST_F(VendorFixture, NothingIsSentWithoutAConfiguredService)
{
    AppConfig none = AppConfig::defaults();
    // The callback fails the test when it runs, so updateNodeInfo has to look at the configuration
    // before it asks for the key.
    AppHttpHelper quiet { none, env, clock, QStringLiteral("u1"), [] {
                             ADD_FAILURE() << "no key is made for a registry nobody set up";
                             return kKey;
                         } };
    EXPECT_FALSE(quiet.isConfigured());
    EXPECT_EQ(runTask(quiet.updateNodeInfo(QStringLiteral("127.0.0.5"), 51016)).message,
        AppHttpHelper::kNotConfigured);
    EXPECT_EQ(runTask(quiet.getNodeInfoList({})).code, -1);
    EXPECT_EQ(runTask(quiet.getUpdateInfo(QStringLiteral("linux"), QStringLiteral("1"))).code, -1);
    EXPECT_EQ(runTask(quiet.reportFeedback(QStringLiteral("x"), QString())).code, -1);
    LogReporter reporter { quiet, clock };
    reporter.init(QStringLiteral("u1"), QStringLiteral("1.0"), QStringLiteral("1"));
    // Reported after init and without a service, this is dropped: pending stays empty. A report
    // made before init is kept instead, as the slow upload test shows.
    reporter.reportError(QStringLiteral("文件复制失败"));
    EXPECT_TRUE(reporter.pending().isEmpty());
    EXPECT_EQ(quiet.sentRequests(), 0);
    EXPECT_TRUE(log.console.contains(QStringLiteral("no vendor service configured")));
}

// The scheme has to be http or https, and a host under the reserved name "invalid" is turned down
// in any letter case. An IP address with a port is enough to count as configured.
TEST(AppConfigService, OnlyRealHttpAddressesCountAsConfigured)
{
    const std::pair<const char*, bool> cases[] = {
        { "https://api.wharfline.invalid", false },
        { "http://INVALID/api", false },
        { "", false },
        { "ftp://192.168.1.2/api", false },
        { "http://192.168.1.2:8090/api", true },
        { "https://registry.example.org/api", true },
    };
    for (const auto& [url, configured] : cases)
        EXPECT_EQ(AppConfig::isServiceConfigured(QString::fromUtf8(url)), configured) << url;
}

TEST_F(VendorFixture, ReportsQueuedDuringASlowUploadGoOutInTheNextBatch)
{
    // The first batch is held until a second report has been queued.
    QList<QTcpSocket*> held;
    server.setHandler([&](const FakeHttpServer::Request&, QTcpSocket& socket) { held.append(&socket); });
    LogReporter reporter { http, clock };
    reporter.reportError(QStringLiteral("before init")); // kept until init
    EXPECT_EQ(reporter.pending().size(), 1);
    reporter.init(QStringLiteral("u1"), QStringLiteral("1.2.6"), QStringLiteral("18"));
    // Only once the server holds the first request is it certain that the batch has left. Queued
    // earlier, the second report could have travelled with the first.
    ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }));
    reporter.reportError(QStringLiteral("second"));
    // The HTTP status stays 200 and only the code inside the body changes, so the batch fails by
    // the service's own answer and not by a transport error.
    const auto reply = [](QTcpSocket* socket, int code) {
        socket->write(FakeHttpServer::response(200, "OK",
            QByteArray(R"({"code":)") + QByteArray::number(code) + R"(,"message":"","data":null})"));
        socket->disconnectFromHost();
    };
    reply(held[0], 500); // the first batch fails: it is sent again, first
    ASSERT_TRUE(waitUntil([&] { return !reporter.uploading(); }));
    // "before init" went back into the queue and "second" was waiting there. The failure starts no
    // new upload by itself; the next report does.
    EXPECT_EQ(reporter.pending().size(), 2);
    EXPECT_EQ(log.console.count(QStringLiteral("正在上传中")), 1);

    reporter.reportError(QStringLiteral("third"));
    ASSERT_TRUE(waitUntil([&] { return held.size() == 2; }));
    reply(held[1], 200);
    ASSERT_TRUE(waitUntil([&] { return !reporter.uploading(); }));
    EXPECT_TRUE(reporter.pending().isEmpty());
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_EQ(server.requests[1].path, QByteArray("/log/logReport"));
    const auto body = lastBody();
    // The second request carries the failed report, the waiting one and the new one together,
    // oldest first, so two requests deliver three reports.
    ASSERT_EQ(body["logs"].size(), 3u);
    EXPECT_EQ(body["logs"][0]["logContent"], "before init");
    EXPECT_EQ(body["logs"][2]["logContent"], "third");
    EXPECT_EQ(body["logs"][2]["appVersion"], "1.2.6(18)");
    EXPECT_EQ(body["appId"], "zx");
}
