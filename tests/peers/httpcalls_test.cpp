/*
 * Runs node calls against a fake server on loopback and checks how an HTTP answer becomes a
 * result, a message and a log line. Two parameterized suites, one for ComExeResult and one for
 * HttpResult, share a set of canned answers and a fixture that holds the server, the clients and a
 * log capture. A test first installs an answer with serve(), then runs the call to its end with
 * runTask() and compares what came back. Two closing tests cover sync calls, which must report
 * failure without throwing, and the probe, which ignores the body.
 */
#include "peers/httpcalls.h"
#include "peers/httpclients.h"

#include "core/logutils.h"
#include "tests/support/fakehttpserver.h"
#include "tests/support/testutils.h"

namespace {
std::optional<QString> readText(const nlohmann::ordered_json& json)
{
    // One element that is not text makes listReader give up the whole list: ["a",3] ends as a
    // successful call with 0 entries, not 1.
    if (!json.is_string())
        return std::nullopt;
    return QString::fromStdString(json.get<std::string>());
}

struct Answer
{
    int status;
    const char* reason;
    const char* body;
};

constexpr Answer kNotJson { 200, "OK", "<html>busy</html>" };
constexpr Answer kNoCode { 200, "OK", R"({"message":"","data":["a"]})" };
// The code must be a JSON number. Text "200" is treated like a missing code, so this row and
// kNoCode expect the same failure.
constexpr Answer kTextCode { 200, "OK", R"({"code":"200","message":"","data":["a"]})" };
// A missing "data" is no error: the list call succeeds with an empty list that is present as a
// value.
constexpr Answer kOkNoData { 200, "OK", R"({"code":200,"message":""})" };
constexpr Answer kOkList { 200, "OK", R"({"code":200,"message":"","data":["a","b"]})" };
constexpr Answer kOkBadElement { 200, "OK", R"({"code":200,"message":"","data":["a",3]})" };
constexpr Answer kInvalidParams { 200, "OK", R"({"code":-1,"message":"参数错误","data":""})" };
// The body is a complete success envelope on purpose: only the status line can make this call
// fail, which shows that 201 is rejected before the envelope counts.
constexpr Answer kCreated { 201, "Created", R"({"code":200,"message":"","data":["a"]})" };
constexpr Answer kNotFound { 404, "Not Found", "Page not found" };

struct CallFixture : ::testing::Test
{
    // Declared before the clients, so it is destroyed after them and outlives their connections.
    FakeHttpServer server { QStringLiteral("127.0.0.10") };
    HttpClients clients;
    LogCapture log;

    void serve(const Answer& answer)
    {
        // Replaces the handler for later requests, so call it before the request is run.
        server.setHandler(FakeHttpServer::answer(answer.status, answer.reason, answer.body));
    }
    HttpClientRequest request() const
    {
        return HttpClientRequest::postJson(server.url() + "/route", { { "uri", "sd:/" } });
    }
};

struct ComExeCase
{
    const char* name;
    // Part of the input, not just a label: the same answer gives other messages and logging for
    // another NodeCall.
    NodeCall call;
    Answer answer;
    bool success;
    qint64 code; // failure only
    const char* strCode;
    const char* message;
    int listSize; // success only; -1 for no value
    const char* logged; // nullptr: nothing logged
};

struct ComExeCalls : CallFixture, ::testing::WithParamInterface<ComExeCase>
{
};
}

TEST_P(ComExeCalls, FollowTheResultRules)
{
    const ComExeCase& c = GetParam();
    // The answer has to be in place before runTask(), which returns only once the call has its
    // result.
    serve(c.answer);
    const ComExeResult<QList<QString>> result = runTask(HttpHelper::comExeCall<QList<QString>>(
        clients.client2000(), request(), c.call, HttpHelper::listReader<QString>(readText)));
    // ASSERT, because the branches below read either data() or errorValue(), and only one of them
    // fits the outcome.
    ASSERT_EQ(result.isSuccess(), c.success);
    if (c.success) {
        ASSERT_TRUE(result.data().has_value());
        EXPECT_EQ(result.data()->size(), c.listSize);
    } else {
        EXPECT_EQ(result.errorValue().code, c.code);
        EXPECT_EQ(result.errorValue().strCode, QString::fromUtf8(c.strCode));
        EXPECT_EQ(result.errorValue().message, QString::fromUtf8(c.message));
    }
    // A row with text needs it somewhere in the captured console, while nullptr demands an empty
    // console, so an unexpected log line fails the row too.
    if (c.logged)
        EXPECT_TRUE(log.console.contains(QString::fromUtf8(c.logged))) << log.console.toStdString();
    else
        EXPECT_EQ(log.console, QString());
}

// Rows differ in one thing at a time. An answer without a code gives "获取失败" for getFileList but
// "连接失败" for getSaveDirList, both logged; selfCheck gives "连接失败" and logs nothing. A 404 leaves
// strCode empty, whereas 201 is carried over as code and text, with the reason phrase as message.
INSTANTIATE_TEST_SUITE_P(Answers, ComExeCalls,
    ::testing::Values(ComExeCase { "not_json_file_list", NodeCall::getFileList, kNotJson, false, -1, "-1",
                          "发送失败", 0, nullptr },
        ComExeCase { "not_json_save_dirs", NodeCall::getSaveDirList, kNotJson, false, -1, "-1", "发送失败", 0,
            nullptr },
        ComExeCase { "no_code_file_list", NodeCall::getFileList, kNoCode, false, -1, "-1", "获取失败", 0,
            "连接失败 " },
        ComExeCase { "text_code_file_list", NodeCall::getFileList, kTextCode, false, -1, "-1", "获取失败", 0,
            "连接失败 " },
        ComExeCase { "no_code_save_dirs", NodeCall::getSaveDirList, kNoCode, false, -1, "-1", "连接失败", 0,
            "连接失败 " },
        ComExeCase {
            "no_code_self_check", NodeCall::selfCheck, kNoCode, false, -1, "-1", "连接失败", 0, nullptr },
        ComExeCase { "ok_without_data", NodeCall::getFileList, kOkNoData, true, 0, "", "", 0, nullptr },
        ComExeCase { "ok_with_list", NodeCall::getFileList, kOkList, true, 0, "", "", 2, nullptr },
        ComExeCase { "ok_bad_element", NodeCall::getFileList, kOkBadElement, true, 0, "", "", 0, nullptr },
        ComExeCase { "error_envelope", NodeCall::getFileList, kInvalidParams, false, -1, "-1", "参数错误", 0,
            nullptr },
        ComExeCase {
            "other_2xx_status", NodeCall::getFileList, kCreated, false, 201, "201", "Created", 0, nullptr },
        ComExeCase {
            "status_404", NodeCall::getFileList, kNotFound, false, -1, "", "服务器访问异常", 0, nullptr }),
    [](const auto& info) { return std::string(info.param.name); });

namespace {
struct HttpResultCase
{
    const char* name;
    NodeCall call;
    Answer answer;
    qint64 code;
    const char* codeText;
    const char* message;
    const char* logged;
};

struct HttpResultCalls : CallFixture, ::testing::WithParamInterface<HttpResultCase>
{
};
}

TEST_P(HttpResultCalls, FollowTheResultRules)
{
    const HttpResultCase& c = GetParam();
    serve(c.answer);
    const HttpResult<QString> result = runTask(
        HttpHelper::httpResultCall<QString>(clients.client2000(), request(), c.call, HttpHelper::noData));
    // Unlike the other suite, code and codeText are checked on success as well, because HttpResult
    // keeps them for both outcomes.
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.codeText, QString::fromUtf8(c.codeText));
    EXPECT_EQ(result.message, QString::fromUtf8(c.message));
    // Success hangs on the code alone and must be exactly 200: the 201 row is a failure although
    // its status is in the 2xx range.
    EXPECT_EQ(result.isSuccessful(), c.code == 200);
    EXPECT_EQ(result.toCommonError(), (CommonError { result.message, result.code, result.codeText }));
    if (c.logged)
        EXPECT_TRUE(log.console.contains(QString::fromUtf8(c.logged))) << log.console.toStdString();
    else
        EXPECT_EQ(log.console, QString());
}

// codeText is filled only from an envelope that was read: "200" and "-1" come from the peer, while
// a failure found on this side has code -1 and empty text. The 201 row keeps the number but no
// text, where ComExeResult has "201".
INSTANTIATE_TEST_SUITE_P(Answers, HttpResultCalls,
    ::testing::Values(HttpResultCase { "ok", NodeCall::newFolder, kOkNoData, 200, "200", "", nullptr },
        HttpResultCase {
            "error_envelope", NodeCall::newFolder, kInvalidParams, -1, "-1", "参数错误", nullptr },
        HttpResultCase { "not_json", NodeCall::newFolder, kNotJson, -1, "", "发送失败", "下载失败 " },
        HttpResultCase {
            "no_code_delete", NodeCall::deleteFileUri, kNoCode, -1, "", "发送失败", "删除失败 " },
        HttpResultCase { "no_code_upload", NodeCall::uploadFileToUri, kNoCode, -1, "", "发送失败", nullptr },
        HttpResultCase { "other_2xx_status", NodeCall::newFolder, kCreated, 201, "", "Created", nullptr },
        // Transport failures are logged with their own text.
        HttpResultCase { "status_404", NodeCall::newFolder, kNotFound, -1, "", "服务器访问异常", "HTTP 404" },
        HttpResultCase {
            "status_404_unlogged", NodeCall::uploadFileToUri, kNotFound, -1, "", "服务器访问异常", nullptr }),
    [](const auto& info) { return std::string(info.param.name); });

// A peer that answers with something other than an envelope (another web
// server, a captive portal) is a failed sync, never an exception that
// would end the round for every later peer.
TEST_F(CallFixture, SyncReturnsEveryFailure)
{
    for (const Answer& answer : { kNotJson, kNoCode, kInvalidParams, kNotFound }) {
        serve(answer);
        // Starts as a success so that the check after the call means something: if the call threw,
        // no failure would be assigned and both expectations would fail.
        ComExeResult<QList<QString>> result = ComExeResult<QList<QString>>::ok({});
        EXPECT_NO_THROW(
            result = runTask(HttpHelper::comExeCall<QList<QString>>(clients.client1000(), request(),
                NodeCall::syncTransferNodeContext, HttpHelper::listReader<QString>(readText))))
            << answer.body;
        EXPECT_FALSE(result.isSuccess()) << answer.body;
    }
}

TEST_F(CallFixture, ProbeSucceedsWithoutReadingTheBody)
{
    serve(kNotJson);
    const ComExeResult<QString> result = runTask(HttpHelper::probeCall(
        clients.client1000(), HttpClientRequest::get(server.url() + "/check"), NodeCall::selfCheck));
    ASSERT_TRUE(result.isSuccess());
    // The value is present but empty. The HTML body neither fails the probe nor shows up in its
    // data.
    EXPECT_EQ(result.data(), QString());
}
