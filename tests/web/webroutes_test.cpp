/*
 * Drives the browser routes over real sockets with hand-written HTTP requests, so that statuses
 * and headers are seen as a browser would get them. Downloads take two steps: a POST with the
 * file's uri and a password token yields a ticket, and a GET under the download prefix spends it.
 * The routes share preferences, password, clock and clipboard store with the fixture, so a test
 * changes one of these between two requests and the next answer has to follow. The parameterised
 * suite sends a table of hostile uris down the same ticket path.
 */
#include "clipboard/shareclipboardmgr.h"
#include "peers/transfernodemgr.h"
#include "tests/files/fileroutesfixture.h"
#include "tests/support/fakenodeclient.h"
#include "web/webroutes.h"

#include <QDir>
#include <QFile>

namespace {
using Json = nlohmann::ordered_json;
const QString kStorageKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// The file routes' fixture (password "pw", a space with hostile links) with
// the browser routes on a second server beside it.
struct WebFixture : ::testing::Test
{
    // Declared first because the members below are built from its clock, folder and preferences.
    FileRoutesFixture files;
    FakeNodeClient client;
    std::shared_ptr<TransferNode> self = std::make_shared<TransferNode>();
    TransferNodeMgr nodeMgr { client, files.fx.env.clock, files.prefs, [this] { return self; } };
    // The last argument stands in for fetching from another node and returns a default result, so
    // no second device is needed.
    ShareClipBoardMgr shareMgr { files.fx.env.dir.filePath(QStringLiteral("sharecontent")),
        DataProtectUtils(kStorageKey), files.fx.env.clock, nodeMgr, files.prefs,
        [](TransferNode) -> QCoro::Task<HttpResult<ShareContentBean>> { co_return {}; } };
    QHostAddress address { QStringLiteral("127.0.12.1") };
    std::unique_ptr<HttpServerEngine> engine;

    void SetUp() override
    {
        HttpRouter router;
        WebRoutes({ files.fx.env.fileMgr, files.pwdMgr, shareMgr, files.prefs, files.fx.env.clock,
                      [] { return QStringLiteral("书房电脑"); } })
            .mount(router);
        // The router is moved into the engine, so the routes have to be mounted before this line.
        // Listening on port 0 then lets the system pick a free port.
        engine = std::make_unique<HttpServerEngine>(std::move(router));
        QString error;
        ASSERT_TRUE(engine->listen(address, 0, &error)) << error.toStdString();
        // The name holds Chinese characters, a space and quotes, which is what the
        // Content-Disposition check needs.
        QFile file(files.fx.space + QStringLiteral("/报告 \"final\".bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content());
    }

    // The numbers 0 to 999, each followed by a comma: 10 * 2 + 90 * 3 + 900 * 4 = 3890 bytes. As
    // the text does not repeat, a range cut at the wrong offset does not match.
    static QByteArray content()
    {
        QByteArray bytes;
        for (int i = 0; i < 1000; ++i)
            bytes += QByteArray::number(i) + ',';
        return bytes;
    }
    QString fileUri() const { return files.fx.uri(QStringLiteral("/报告 \"final\".bin")).uri(); }

    std::optional<RawHttpResponse> get(const QByteArray& path, const QList<QByteArray>& headers = {})
    {
        return RawHttpClient::fetch(address, engine->port(), RawHttpClient::request("GET", path, headers));
    }
    // Adds no Origin header by itself; a test that is about origins passes one in headers.
    std::optional<RawHttpResponse> post(const char* path, const Json& body, QList<QByteArray> headers = {})
    {
        headers.append("Content-Type: application/json");
        return RawHttpClient::fetch(address, engine->port(),
            RawHttpClient::request("POST", path, headers, QByteArray::fromStdString(body.dump())));
    }
    // A ticket for the uri, or the envelope's failure.
    Json askTicket(const QString& uri, const Json& token)
    {
        return envelopeOf(
            post(WebRoutes::kTicketPath, Json { { "uri", uri.toStdString() }, { "apiAuth", token } }));
    }
    // Each call asks for a new ticket with the right token. The name at the end of the path is
    // arbitrary: the download test shows that the file name offered to the browser comes from the
    // file. EXPECT is used since ASSERT cannot leave a function that returns a value.
    QByteArray ticketPath(const QString& uri)
    {
        const Json answer = askTicket(uri, files.token());
        EXPECT_EQ(answer["code"], 200) << answer.dump();
        return WebRoutes::kDownloadPrefix
            + QByteArray::fromStdString(answer["data"]["ticket"].get<std::string>()) + "/name.bin";
    }
};

class HostileUrisForTickets : public WebFixture, public ::testing::WithParamInterface<HostileUri>
{
};
}

TEST_F(WebFixture, RootLeadsToThePageWhichIsServedWithItsSafetyHeaders)
{
    const auto root = get("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->status, 302);
    EXPECT_EQ(root->header("location"), "/web/");

    // Asking for gzip brings the page back packed, and the raw client does not unpack it, hence
    // the gunzip before the search.
    const auto page = get("/web/", { "Accept-Encoding: gzip" });
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->header("content-encoding"), "gzip");
    EXPECT_TRUE(gunzip(page->body).contains("js/main.js"));
    EXPECT_TRUE(page->header("content-type").startsWith("text/html"));
    EXPECT_TRUE(page->header("content-security-policy").contains("default-src 'self'"));
    EXPECT_TRUE(page->header("content-security-policy").contains("frame-ancestors 'none'"));
    EXPECT_FALSE(page->header("content-security-policy").contains("unsafe-inline"));
    EXPECT_EQ(page->header("x-content-type-options"), "nosniff");
    EXPECT_EQ(page->header("referrer-policy"), "no-referrer");

    // A second visit: nothing changed, nothing but headers comes back.
    const auto again = get("/web/", { "If-None-Match: " + page->header("etag") });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.isEmpty());

    const auto module = get("/web/js/main.js");
    ASSERT_TRUE(module);
    EXPECT_TRUE(module->header("content-type").startsWith("text/javascript"));
    const auto aes = get("/web/third_party/noble-ciphers/aes.js");
    ASSERT_TRUE(aes);
    EXPECT_EQ(aes->status, 200);
    // The path is sent with its dots as they are. It would fold back into /web/, but the route
    // does not resolve it and answers 404.
    const auto missing = get("/web/../web/index.html");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST_F(WebFixture, TurnedOffEveryBrowserRouteRefusesAndSaysWhy)
{
    // Changed after the engine has started, so the routes have to read the setting per request and
    // not once when they are mounted.
    files.prefs.setBool(SettingsKeys::kAllowBrowsers, false);
    for (const QByteArray& path :
        { QByteArray("/web/"), QByteArray("/web/js/main.js"), QByteArray("/web/api/info") }) {
        const auto answer = get(path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 403) << path.constData();
        EXPECT_TRUE(answer->body.contains("Allow browsers")) << path.constData();
    }
    // The uri and the token are both good, so the 403 can only come from the setting.
    const auto ticket = post(
        WebRoutes::kTicketPath, Json { { "uri", fileUri().toStdString() }, { "apiAuth", files.token() } });
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->status, 403);
}

TEST_F(WebFixture, InfoNamesTheDeviceAndWhetherItHasAPassword)
{
    const Json answer = envelopeOf(get("/web/api/info"));
    EXPECT_EQ(answer["data"]["deviceName"], "书房电脑");
    EXPECT_EQ(answer["data"]["hasPassword"], true);
}

// The first plain GET uses the ticket up. After that only requests with a Range are served, so an
// interrupted download can go on while the link cannot be opened a second time.
TEST_F(WebFixture, ATicketDownloadsOnceAndThenOnlyContinuesWithRanges)
{
    const QByteArray path = ticketPath(fileUri());
    const auto whole = get(path);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, content());
    EXPECT_EQ(whole->header("accept-ranges"), "bytes");
    // The plain filename is the ASCII fallback: both Chinese characters and both quotes become
    // underscores, the space stays. The filename* form carries the real name as percent-encoded
    // UTF-8.
    EXPECT_EQ(whole->header("content-disposition"),
        "attachment; filename=\"__ _final_.bin\"; filename*=UTF-8''%E6%8A%A5%E5%91%8A%20%22final%22.bin");
    EXPECT_EQ(whole->header("x-content-type-options"), "nosniff");

    const auto again = get(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 404) << "a ticket is used once";

    // The etag still matches, so the part is sent: of 3890 bytes those from 100 on, 3790 in all,
    // with content-range "bytes 100-3889/3890".
    const auto rest = get(path, { "Range: bytes=100-", "If-Range: " + whole->header("etag") });
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->status, 206);
    EXPECT_EQ(rest->body, content().mid(100));
    EXPECT_EQ(rest->header("content-range"),
        "bytes 100-" + QByteArray::number(content().size() - 1) + '/' + QByteArray::number(content().size()));

    // With an etag that no longer matches, If-Range turns the part into the whole file with status
    // 200, so that a client does not join pieces of two versions. The used ticket still allows it,
    // as the request has a Range.
    const auto stale = get(path, { "Range: bytes=100-", "If-Range: \"another-version\"" });
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->status, 200);
    EXPECT_EQ(stale->body, content());

    // 99999 lies past the end of the 3890 bytes. The answer names the full size, from which a
    // client can tell where the file ends.
    const auto past = get(path, { "Range: bytes=99999-" });
    ASSERT_TRUE(past);
    EXPECT_EQ(past->status, 416);
    EXPECT_EQ(past->header("content-range"), "bytes */" + QByteArray::number(content().size()));
}

TEST_F(WebFixture, TicketsEndWithTimeAndWithThePassword)
{
    const QByteArray unused = ticketPath(fileUri());
    // Advancing by exactly the lifetime is enough: at that moment the ticket is already over.
    files.fx.env.clock.advance(DownloadTickets::kUnusedLifetimeMs);
    EXPECT_EQ(get(unused)->status, 404);

    // Made after the clock moved, so it has not run out and only the change of password can end
    // it.
    const QByteArray fresh = ticketPath(fileUri());
    files.pwdMgr.setPwd(QStringLiteral("new-pw"));
    EXPECT_EQ(get(fresh)->status, 404);

    // A ticket that never existed gets the same 404 as one that has ended, so the answer does not
    // tell them apart.
    EXPECT_EQ(get(WebRoutes::kDownloadPrefix + QByteArray("made-up/name.bin"))->status, 404);
}

TEST_F(WebFixture, TicketsAreRefusedForWrongTokensFoldersAndMissingKeys)
{
    // These refusals are codes and messages inside the envelope. A folder and a uri that cannot be
    // parsed share one message with a missing file.
    const Json wrong = askTicket(fileUri(), FileRoutesFixture::wrongToken());
    EXPECT_EQ(wrong["code"], 10000);
    EXPECT_EQ(wrong["message"], "密码错误");
    EXPECT_EQ(askTicket(files.fx.uri(QStringLiteral("/")).uri(), files.token())["message"], "文件不存在");
    EXPECT_EQ(askTicket(QStringLiteral("no-colon"), files.token())["message"], "文件不存在");
    EXPECT_EQ(envelopeOf(post(WebRoutes::kTicketPath, Json { { "apiAuth", files.token() } }))["message"],
        "参数错误");
    // Valid JSON, but an array and not an object: this fails with a plain status 500 instead of an
    // envelope.
    const auto notJson = RawHttpClient::fetch(address, engine->port(),
        RawHttpClient::request("POST", WebRoutes::kTicketPath, { "Content-Type: application/json" }, "[1]"));
    ASSERT_TRUE(notJson);
    EXPECT_EQ(notJson->status, 500);
}

TEST_F(WebFixture, ChangesAskedForByAnotherSiteAreRefused)
{
    // The token is right, so the first request is refused for its Origin alone, and the unchanged
    // content shows that it was stopped before anything was stored.
    const Json body { { "content", "from elsewhere" }, { "apiAuth", files.token() } };
    const auto foreign = post(WebRoutes::kSetShareContentPath, body, { "Origin: http://evil.example" });
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
    EXPECT_EQ(shareMgr.shareContent().content, "");

    // The test client names its host "test".
    const Json answer = envelopeOf(post(WebRoutes::kSetShareContentPath, body, { "Origin: http://test" }));
    EXPECT_EQ(answer["code"], 200);
    EXPECT_EQ(shareMgr.shareContent().content, "from elsewhere");

    // Without an Origin header the request passes the origin check and gets as far as the token,
    // whose failure comes as code 10000 and not as status 403.
    const Json wrong = envelopeOf(post(WebRoutes::kSetShareContentPath,
        Json { { "content", "x" }, { "apiAuth", FileRoutesFixture::wrongToken() } }));
    EXPECT_EQ(wrong["code"], 10000);
    EXPECT_EQ(shareMgr.shareContent().content, "from elsewhere");
}

TEST_P(HostileUrisForTickets, NoTicketReachesOutsideTheSpace)
{
    const HostileUri& c = GetParam();
    const Json answer = askTicket(files.fx.uri(c.pathPart).uri(), files.token());
    // Only the uris the table marks for this system have to be refused. Others may get a ticket,
    // but what it downloads must not hold the text of the files outside.
    if (isRefusedHere(c.refused)) {
        EXPECT_NE(answer["code"], 200) << answer.dump();
    }
    if (answer["code"] == 200) {
        const auto body = get(WebRoutes::kDownloadPrefix
            + QByteArray::fromStdString(answer["data"]["ticket"].get<std::string>()) + "/x");
        ASSERT_TRUE(body);
        EXPECT_FALSE(body->body.contains("secret"));
    }
    // Holds for refused and accepted uris alike: asking for a ticket and using it must not change
    // anything outside the space.
    EXPECT_EQ(files.fx.everythingOutside(), files.fx.outsideBefore);
}

// The label becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, HostileUrisForTickets, ::testing::ValuesIn(kHostileUris),
    [](const auto& info) { return std::string(info.param.label); });
