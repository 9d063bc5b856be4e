/*
 * Builds a complete node for the route tests and speaks HTTP to it. The constructor wires the
 * password manager, transfers and routers together, mounts the routes and starts an engine on a
 * free port. The helpers then turn JSON bodies or form parts into raw requests for that port, and
 * envelopeOf reads the JSON answer back. The transfer client is a stub that finishes at once
 * without contacting another node.
 */
#include "tests/files/fileroutesfixture.h"

#include "http/server/httprouter.h"

namespace {
// Used for both password managers, so the token from wrongToken differs by node and password, not
// by storage key.
const QString kStorageKey = QStringLiteral("0123456789abcdef0123456789abcdef");
// Must not occur in any part's content, as uploadRequest does not check for it.
const QByteArray kBoundary = "----wharflineTestBoundary7d1f";
}

QCoro::Task<HttpResult<QString>> RefusingTransferClient::downloadUri(
    TransferNode, FileUri, qint64, QString, CancelToken, ProgressCallback)
{
    co_return HttpResult<QString> {};
}

QCoro::Task<HttpResult<QString>> RefusingTransferClient::uploadFileToUri(
    TransferNode, FileUri, QString, QString, CancelToken, ProgressCallback)
{
    co_return HttpResult<QString> {};
}

QCoro::Task<ComExeResult<QList<FileItem>>> RefusingTransferClient::getFileList(TransferNode, FileUri)
{
    co_return ComExeResult<QList<FileItem>>::error(CommonErrors::invalidParams());
}

QCoro::Task<HttpResult<QString>> RefusingTransferClient::newFolder(TransferNode, FileUri, QString)
{
    co_return HttpResult<QString> {};
}

// Members are initialised in the order the header declares them, not the order written here, so
// those passed to others have to be declared first.
FileRoutesFixture::FileRoutesFixture(QHostAddress at)
    : address(std::move(at))
    , pwdMgr(prefs, fx.env.clock, DataProtectUtils(kStorageKey), [] { return kOwnUuid; })
    , transfers({ transferClient, fx.env.fileMgr, fx.env.saveDirMgr, fx.env.clock },
          [] {
              TransferNode node;
              node.nodeUuid = kOwnUuid;
              return node;
          })
    , routers(fx.env.fileMgr, fx.thumbs, pwdMgr, transfers, incoming)
{
    pwdMgr.setPwd(QStringLiteral("pw"));
    HttpRouter router;
    routers.group().mount(router);
    // The engine takes the router over, so all routes must be mounted before this line.
    engine = std::make_unique<HttpServerEngine>(std::move(router));
    QString error;
    // Port 0 lets the system pick a free port, which the helpers read from the engine. A
    // constructor cannot use ASSERT, so a failure is recorded and construction goes on.
    EXPECT_TRUE(engine->listen(address, 0, &error)) << error.toStdString();
}

nlohmann::ordered_json FileRoutesFixture::wrongToken()
{
    // A throwaway folder keeps the other node's preferences apart from the fixture's own.
    QTemporaryDir dir;
    FakeClock clock;
    SharePreferenceUtils otherPrefs(dir.filePath(QStringLiteral("p.json")));
    NodePwdMgr other(
        otherPrefs, clock, DataProtectUtils(kStorageKey), [] { return QStringLiteral("other"); });
    other.setPwd(QStringLiteral("not-pw"));
    // The other node's own password, presented to this node.
    return other.genReqApiAuth(QStringLiteral("other"));
}

std::optional<RawHttpResponse> FileRoutesFixture::post(const char* route, const nlohmann::ordered_json& body)
{
    return post(route, QByteArray::fromStdString(body.dump()));
}

std::optional<RawHttpResponse> FileRoutesFixture::post(
    const char* route, const QByteArray& body, const QByteArray& contentType)
{
    return RawHttpClient::fetch(address, engine->port(),
        RawHttpClient::request(
            "POST", QByteArray("/filemgr/") + route, { "Content-Type: " + contentType }, body));
}

// Parts go out in list order, which tests rely on when they move them. Names and filenames are
// written unescaped, so the server sees a hostile name's bytes as they are.
QByteArray FileRoutesFixture::uploadRequest(const QList<FormPart>& parts)
{
    QByteArray body;
    for (const FormPart& part : parts) {
        body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
        if (part.filename)
            body += "; filename=\"" + *part.filename + "\"\r\nContent-Type: application/octet-stream";
        // The blank line ends the part's headers. The final line break belongs to the next
        // delimiter, not to the content.
        body += "\r\n\r\n" + part.content + "\r\n";
    }
    body += "--" + kBoundary + "--\r\n";
    return RawHttpClient::request(
        "POST", "/filemgr/uploadFile", { "Content-Type: multipart/form-data; boundary=" + kBoundary }, body);
}

QList<FormPart> FileRoutesFixture::uploadParts(
    const QString& dirUri, const QByteArray& filename, const QByteArray& content) const
{
    // Tests change parts by index, so this order has to stay.
    return {
        { "apiAuth", std::nullopt, QByteArray::fromStdString(token().dump()) },
        { "dirUri", std::nullopt, dirUri.toUtf8() },
        { "file", filename, content },
    };
}

std::optional<RawHttpResponse> FileRoutesFixture::upload(const QList<FormPart>& parts)
{
    return RawHttpClient::fetch(address, engine->port(), uploadRequest(parts));
}

std::unique_ptr<RawHttpClient> FileRoutesFixture::connect()
{
    auto client = std::make_unique<RawHttpClient>();
    EXPECT_TRUE(client->connectTo(address, engine->port()));
    return client;
}

nlohmann::json envelopeOf(const std::optional<RawHttpResponse>& response)
{
    if (!response || response->status != 200)
        return nullptr;
    // The false turns exceptions off: bad JSON yields a discarded value, tested next.
    auto json = nlohmann::json::parse(response->body.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("code"))
        return nullptr;
    return json;
}
