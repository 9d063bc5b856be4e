/*
 * Serves the file operations that peers ask for over HTTP: listing, creating, renaming, deleting,
 * downloading, hashing, thumbnails and uploads. A JSON request has its keys read first, then its
 * token checked, and then goes to the file or thumbnail manager; the result returns inside a
 * ResponseWrap envelope, while the download routes send raw file content and plain status codes.
 * Upload routes hand the multipart body to a receiver object created for that request. The offset
 * route and the resumed upload share one IncomingUploads, so a sender can ask how much has been
 * kept and continue from there. Handlers are coroutines that take the request by value, so it
 * stays alive across each wait.
 */
#include "files/filemgrrouters.h"

#include "core/beneathroot.h"
#include "core/logutils.h"
#include "files/filemgr.h"
#include "files/incominguploads.h"
#include "files/localfilethumbmgr.h"
#include "files/resumeduploadreceiver.h"
#include "files/uploadformreceiver.h"
#include "peers/nodewire.h"
#include "server/jsonbody.h"
#include "server/nodepwdmgr.h"
#include "server/responsewrap.h"

#include <QFileInfo>

#include <algorithm>
#include <variant>

namespace {
const QByteArray kNotMultipart = QByteArrayLiteral("Not a multipart request");
const QString kFileNotExist = QStringLiteral("文件不存在");
// The file changed or could not be read while it was being hashed.
const QString kFileUnreadable = QStringLiteral("文件读取失败");

// Turns an error into the response body that the JSON routes use, so that a caller parses failures
// and successes in the same way.
HttpResponse envelope(const CommonError& error)
{
    ResponseWrap wrap;
    wrap.setError(error);
    return wrap.getRes();
}

// The whole file from its descriptor (sendfile); a range is not honoured.
HttpResponse fileAnswer(FsFile file, qint64 size)
{
    // release() hands the descriptor over to the response, so the FsFile must not be used after
    // this; the size has to be the one learned from the same open file.
    HttpResponse response = HttpResponse::fromFile(file.release(), quint64(size));
    response.setHeader("accept-ranges", "bytes");
    return response;
}

// A file that this node made itself (a thumbnail in the cache folder), still
// opened like any other: a regular file only, without waiting.
std::optional<HttpResponse> ownFileAnswer(const QString& path)
{
    // The path is split into folder and last component because BeneathRoot opens a folder first
    // and then reaches entries by their parts inside it.
    const QFileInfo info(path);
    qint64 size = 0;
    std::optional<FsFile> file = BeneathRoot(info.path()).openRegularFile({ info.fileName() }, &size);
    if (!file)
        return std::nullopt;
    return fileAnswer(std::move(*file), size);
}

// The keys every JSON route reads first; "name" only when nameKey is given.
struct UriBody
{
    QString uri;
    QString name;
    // Kept as raw JSON because its form is not judged here; verifyReqApiAuth does that.
    nlohmann::ordered_json auth;
};

// The body's keys, or the answer: a body that is not a JSON object is
// unreadable, a missing key gets `missing`.
std::variant<UriBody, HttpResponse> readUriBody(
    const HttpRequest& request, const HttpResponse& missing, const char* nameKey = nullptr)
{
    const auto body = JsonBody::read(request);
    if (!body)
        return JsonBody::unreadable();
    const auto uri = body->text(NodeWire::kUri);
    // Without a nameKey this is a present but empty string, so the check below does not take a
    // route that needs no name for one whose name is missing.
    const auto name = nameKey ? body->text(nameKey) : std::optional<QString>(QString());
    const auto auth = body->value(NodeWire::kApiAuth);
    // The caller supplies the answer because the routes differ: the download routes give a plain
    // 400, the others an envelope with invalidParams.
    if (!uri || !name || !auth)
        return missing;
    return UriBody { *uri, *name, *auth };
}

// The token check every JSON route makes after reading its keys; a failed
// check is the answer.
QCoro::Task<std::optional<HttpResponse>> refusedAuth(
    NodePwdMgr& pwdMgr, QHostAddress from, nlohmann::ordered_json auth)
{
    // The address and token are taken by value, so they live in this coroutine's frame while the
    // check is awaited.
    const ComExeResult<QString> check = co_await pwdMgr.verifyReqApiAuth(from, std::move(auth));
    if (check.isSuccess())
        co_return std::nullopt;
    co_return envelope(check.errorValue());
}

// Reading the keys, then the token, as the JSON routes do; the answer when
// either fails.
QCoro::Task<std::variant<UriBody, HttpResponse>> authorisedBody(
    NodePwdMgr& pwdMgr, HttpRequest request, const char* nameKey = nullptr)
{
    // Keys come before the token, so a request lacking a key gets invalidParams even when its
    // token is bad too.
    auto read = readUriBody(request, envelope(CommonErrors::invalidParams()), nameKey);
    if (std::holds_alternative<HttpResponse>(read))
        co_return read;
    // This refers into `read`, which lives in the coroutine frame and so stays valid across the
    // wait. The token is passed on as a copy, which leaves `read` whole for the return below.
    const UriBody& body = std::get<UriBody>(read);
    if (auto refused = co_await refusedAuth(pwdMgr, request.clientAddress, body.auth))
        co_return *refused;
    co_return read;
}
}

FileMgrRouters::FileMgrRouters(FileMgr& fileMgr, LocalFileThumbMgr& thumbMgr, NodePwdMgr& pwdMgr,
    NodeQuaymoverMgrs& transferMgrs, IncomingUploads& incoming)
    : m_fileMgr(fileMgr)
    , m_thumbMgr(thumbMgr)
    , m_pwdMgr(pwdMgr)
    , m_transferMgrs(transferMgrs)
    , m_incoming(incoming)
{
}

RouterNodeGroup FileMgrRouters::group()
{
    RouterNodeGroup group(QString::fromLatin1(NodeWire::kFileMgrGroup));
    // Binds a handler member to this object. The endpoints keep the bare `this`, so the object
    // must outlive the group and whatever it is registered with.
    auto route = [this](auto member) {
        return HttpEndpoint([this, member](HttpRequest request) { return (this->*member)(std::move(request)); });
    };
    group.addPost(QString::fromLatin1(NodeWire::kGetFileListRoute), route(&FileMgrRouters::getFileList));
    group.addPost(QString::fromLatin1(NodeWire::kDownloadFileRoute), route(&FileMgrRouters::downloadFile));
    group.addPost(QString::fromLatin1(NodeWire::kGetFileThumbRoute), route(&FileMgrRouters::getFileThumb));
    // The callback decides from the headers alone, before the form is taken in: it returns either
    // a final answer or the sink that receives the parts. The token is not looked at here; the
    // receiver is given the password manager and the client's address.
    group.addPost(QString::fromLatin1(NodeWire::kUploadFileRoute),
                  HttpEndpoint::multipartForm(
                      [this](HttpRequest request) -> std::variant<HttpResponse, std::unique_ptr<MultipartFormSink>> {
                          // Media types ignore case, so "Multipart/Form-Data; boundary=x" must
                          // pass; startsWith leaves room for the boundary parameter.
                          const QByteArray type = request.header("content-type").trimmed().toLower();
                          if (!type.startsWith("multipart/"))
                              return HttpResponse::text(200, kNotMultipart);
                          // Another multipart kind, such as multipart/mixed, gets an envelope with
                          // neither data nor error set, unlike the plain text for a request that
                          // is not multipart.
                          if (!type.startsWith("multipart/form-data"))
                              return ResponseWrap().getRes();
                          return std::make_unique<UploadFormReceiver>(
                              m_fileMgr, m_pwdMgr, m_transferMgrs, request.clientAddress);
                      }));
    group.addPost(QString::fromLatin1(NodeWire::kNewFolderRoute), route(&FileMgrRouters::newFolder));
    group.addPost(QString::fromLatin1(NodeWire::kRenameFolderRoute), route(&FileMgrRouters::renameFolder));
    group.addPost(QString::fromLatin1(NodeWire::kDeleteFileUriRoute), route(&FileMgrRouters::deleteFileUri));
    group.addPost(
        QString::fromLatin1(NodeWire::kDownloadFileRangeRoute), route(&FileMgrRouters::downloadFileRange));
    group.addPost(QString::fromLatin1(NodeWire::kGetFileHashRoute), route(&FileMgrRouters::getFileHash));
    group.addPost(QString::fromLatin1(NodeWire::kRenameFileRoute), route(&FileMgrRouters::renameFile));
    group.addPost(
        QString::fromLatin1(NodeWire::kGetUploadOffsetRoute), route(&FileMgrRouters::getUploadOffset));
    // Unlike the plain upload, whatever is not form data gets one answer, invalidParams. The
    // receiver also gets m_incoming, the same store getUploadOffset consults.
    group.addPost(QString::fromLatin1(NodeWire::kUploadFileFromRoute),
        HttpEndpoint::multipartForm(
            [this](HttpRequest request) -> std::variant<HttpResponse, std::unique_ptr<MultipartFormSink>> {
                if (!request.header("content-type").trimmed().toLower().startsWith("multipart/form-data"))
                    return envelope(CommonErrors::invalidParams());
                return std::make_unique<ResumedUploadReceiver>(
                    m_fileMgr, m_pwdMgr, m_transferMgrs, m_incoming, request.clientAddress);
            }));
    return group;
}

QCoro::Task<HttpResponse> FileMgrRouters::getFileList(HttpRequest request)
{
    auto read = co_await authorisedBody(m_pwdMgr, request);
    if (auto* answer = std::get_if<HttpResponse>(&read))
        co_return *answer;
    const UriBody& body = std::get<UriBody>(read);
    // The manager writes the array straight between the envelope's opening and closing text, so a
    // long listing is not parsed and serialized again. On failure that text is not used and a
    // normal error envelope is built.
    ComExeResult<QByteArray> listing = co_await m_fileMgr.listFolderJson(
        FileUri(body.uri), ResponseWrap().textBeforeData(), QByteArray(ResponseWrap::kTextAfterData));
    if (!listing.isSuccess())
        co_return envelope(listing.errorValue());
    co_return HttpResponse::json(std::move(*listing.data()), ResponseWrap::kContentType);
}

// The shared course of the create, rename and delete routes: read the keys, check the token, run
// `op`. `op` is a by-value parameter and so lives until its task has finished. The text a
// successful operation returns is dropped; the caller gets an envelope without data.
QCoro::Task<HttpResponse> FileMgrRouters::answerFileOp(HttpRequest request, const char* nameKey, FileOp op)
{
    auto read = co_await authorisedBody(m_pwdMgr, request, nameKey);
    if (auto* answer = std::get_if<HttpResponse>(&read))
        co_return *answer;
    const UriBody& body = std::get<UriBody>(read);
    const ComExeResult<QString> result = co_await op(FileUri(body.uri), body.name);
    co_return result.isSuccess() ? ResponseWrap().getRes() : envelope(result.errorValue());
}

QCoro::Task<HttpResponse> FileMgrRouters::newFolder(HttpRequest request)
{
    return answerFileOp(std::move(request), NodeWire::kFolderName,
        [this](FileUri uri, QString name) { return m_fileMgr.newFolder(uri, name); });
}

QCoro::Task<HttpResponse> FileMgrRouters::renameFolder(HttpRequest request)
{
    return answerFileOp(std::move(request), NodeWire::kFolderName,
        [this](FileUri uri, QString name) { return m_fileMgr.renameFolder(uri, name); });
}

QCoro::Task<HttpResponse> FileMgrRouters::renameFile(HttpRequest request)
{
    return answerFileOp(std::move(request), NodeWire::kFileName,
        [this](FileUri uri, QString name) { return m_fileMgr.renameFile(uri, name); });
}

QCoro::Task<HttpResponse> FileMgrRouters::deleteFileUri(HttpRequest request)
{
    // With no name key the body needs just the uri and token, and the operation ignores the empty
    // name it is handed.
    return answerFileOp(
        std::move(request), nullptr, [this](FileUri uri, QString) { return m_fileMgr.deleteFileUri(uri); });
}

// Shared by both download routes, which answer with bare status codes instead of envelopes. The
// token is checked before the uri is looked at, so a caller who fails it gets the same 403 whether
// or not the file exists.
QCoro::Task<std::variant<HttpResponse, FileMgrRouters::OpenedFile>> FileMgrRouters::openForDownload(
    QHostAddress from, QString uriText, nlohmann::ordered_json auth)
{
    if (!(co_await m_pwdMgr.verifyReqApiAuth(from, std::move(auth))).isSuccess())
        co_return HttpResponse::text(403, "Forbidden");
    const FileUri uri(uriText);
    if (!uri.isValid())
        co_return HttpResponse::text(404, "Not Found");
    // This asks whether the space resolves, not whether the file is there: an unknown space ends
    // in 400, while a missing file in a known space passes here and gets the 404 below.
    if (!m_fileMgr.isExist(uri))
        co_return HttpResponse::text(400, "Bad Request");
    // A folder, a pipe, or a file gone meanwhile has no content to send.
    qint64 size = 0;
    if (std::optional<FsFile> file = m_fileMgr.openRegularFile(uri, &size))
        co_return OpenedFile { std::move(*file), size };
    co_return HttpResponse::text(404, "Not Found");
}

QCoro::Task<HttpResponse> FileMgrRouters::downloadFile(HttpRequest request)
{
    auto read = readUriBody(request, HttpResponse::text(400, "Bad Request"));
    if (auto* answer = std::get_if<HttpResponse>(&read))
        co_return *answer;
    const UriBody& body = std::get<UriBody>(read);
    auto opened = co_await openForDownload(request.clientAddress, body.uri, body.auth);
    if (auto* answer = std::get_if<HttpResponse>(&opened))
        co_return std::move(*answer);
    OpenedFile& file = std::get<OpenedFile>(opened);
    co_return fileAnswer(std::move(file.file), file.size);
}

QCoro::Task<HttpResponse> FileMgrRouters::downloadFileRange(HttpRequest request)
{
    const HttpResponse badRequest = HttpResponse::text(400, "Bad Request");
    auto read = readUriBody(request, badRequest);
    if (auto* answer = std::get_if<HttpResponse>(&read))
        co_return *answer;
    const UriBody& body = std::get<UriBody>(read);
    // Read a second time because UriBody does not carry the offset or the version tag. It can be
    // dereferenced unchecked, as readUriBody has already succeeded on this same request. It must
    // stay in scope, since ifRangeAt points into it and is used after the wait below.
    const std::optional<JsonBody> parsed = JsonBody::read(request);
    const nlohmann::ordered_json& json = parsed->json();
    const auto offsetAt = json.find(NodeWire::kOffset);
    const auto ifRangeAt = json.find(NodeWire::kIfRange);
    // The offset is required and must be a non-negative integer, so 4.0 or "4" is refused; the tag
    // is optional but must be a string. The type tests come first because get() throws on a value
    // of the wrong type.
    if (offsetAt == json.end() || !offsetAt->is_number_integer() || offsetAt->get<qint64>() < 0
        || (ifRangeAt != json.end() && !ifRangeAt->is_string()))
        co_return badRequest;
    const qint64 offset = offsetAt->get<qint64>();
    auto opened = co_await openForDownload(request.clientAddress, body.uri, body.auth);
    if (auto* answer = std::get_if<HttpResponse>(&opened))
        co_return std::move(*answer);
    OpenedFile& file = std::get<OpenedFile>(opened);
    // Taken from the open descriptor rather than the path, so the tag and size describe the very
    // file being sent even if its name has since been given to another.
    const std::optional<FileVersion> version = FileVersion::of(file.file.fd());
    if (!version)
        co_return HttpResponse::text(404, "Not Found");
    // The quotes are part of the tag, and the comparison below is exact, so a caller must send the
    // value back with them.
    const QByteArray etag = '"' + version->tag() + '"';
    // Another version than the one the caller holds the beginning of, or an
    // offset past its end: the caller starts over from the whole file.
    const bool whole = offset > version->size
        || (ifRangeAt != json.end() && QByteArray::fromStdString(ifRangeAt->get<std::string>()) != etag);
    const qint64 size = version->size;
    // With a size of 1000 and offset 400, a matching or absent tag gives 600 bytes starting at
    // 400, status 206 and "bytes 400-999/1000". Offset 1200, or a different tag, gives all 1000
    // bytes without a content-range, which tells the caller to drop what it holds.
    HttpResponse response = whole
        ? HttpResponse::fromFile(file.file.release(), quint64(size))
        : HttpResponse::fromFile(file.file.release(), quint64(size - offset), quint64(offset), 206);
    if (!whole) {
        response.setHeader("content-range",
            offset < size ? "bytes " + QByteArray::number(offset) + '-' + QByteArray::number(size - 1) + '/'
                    + QByteArray::number(size)
                          : "bytes */" + QByteArray::number(size));
    }
    response.setHeader("etag", etag);
    response.setHeader("accept-ranges", "bytes");
    co_return response;
}

QCoro::Task<HttpResponse> FileMgrRouters::getFileHash(HttpRequest request)
{
    auto read = co_await authorisedBody(m_pwdMgr, request);
    if (auto* answer = std::get_if<HttpResponse>(&read))
        co_return *answer;
    const UriBody& body = std::get<UriBody>(read);
    const FileUri uri(body.uri);
    qint64 size = 0;
    // An invalid uri is not passed to the manager; it gets the same "does not exist" answer as a
    // folder, a missing file or an unknown space.
    std::optional<FsFile> file = uri.isValid() ? m_fileMgr.openRegularFile(uri, &size) : std::nullopt;
    if (!file)
        co_return envelope(CommonError::make(CommonErrors::kGeneric, kFileNotExist));
    // The open file moves into the hasher, so what is hashed is the file opened above, not
    // whatever bears its name later.
    const std::optional<QByteArray> hash = co_await m_hasher.sha256(std::move(*file));
    if (!hash)
        co_return envelope(CommonError::make(CommonErrors::kGeneric, kFileUnreadable));
    ResponseWrap wrap;
    wrap.setData(hash->toStdString());
    co_return wrap.getRes();
}

// Mixes two styles of answer: a bad token gets a bare 403, as with downloads, while missing keys
// and thumbnail failures get an envelope.
QCoro::Task<HttpResponse> FileMgrRouters::getFileThumb(HttpRequest request)
{
    auto read = readUriBody(request, envelope(CommonErrors::invalidParams()));
    if (auto* answer = std::get_if<HttpResponse>(&read))
        co_return *answer;
    const UriBody& body = std::get<UriBody>(read);
    if (!(co_await m_pwdMgr.verifyReqApiAuth(request.clientAddress, body.auth)).isSuccess())
        co_return HttpResponse::text(403, "Forbidden");
    const ComExeResult<std::optional<QString>> thumb
        = co_await m_thumbMgr.getThumbFilepath(FileUri(body.uri));
    if (!thumb.isSuccess())
        co_return envelope(CommonErrors::invalidParams());
    // Success can still mean that there is no thumbnail, hence the second test on the inner
    // optional before its path is used.
    if (!thumb.data() || !*thumb.data())
        co_return envelope(CommonError::make(CommonErrors::kGeneric, kFileNotExist));
    // The thumbnail may be gone by the time it is opened, which is answered like having none.
    if (std::optional<HttpResponse> answer = ownFileAnswer(**thumb.data()))
        co_return *answer;
    co_return envelope(CommonError::make(CommonErrors::kGeneric, kFileNotExist));
}

// Tells a sender at which byte to continue an upload. It reads the body itself, since its keys
// differ from the uri, name and token that the other JSON routes share.
QCoro::Task<HttpResponse> FileMgrRouters::getUploadOffset(HttpRequest request)
{
    const auto body = JsonBody::read(request);
    if (!body)
        co_return JsonBody::unreadable();
    const auto dirUri = body->text(NodeWire::kDirUri);
    const auto fileName = body->text(NodeWire::kFileName);
    const auto fromUuid = body->text(NodeWire::kFromUuid);
    const auto sha256 = body->text(NodeWire::kSha256Part);
    const auto size = body->value(NodeWire::kSize);
    const auto auth = body->value(NodeWire::kApiAuth);
    if (!dirUri || !fileName || !fromUuid || !sha256 || !size || !size->is_number_integer() || !auth)
        co_return envelope(CommonErrors::invalidParams());
    if (auto refused = co_await refusedAuth(m_pwdMgr, request.clientAddress, *auth))
        co_return *refused;
    // Together these values identify one upload. The hash is put in lower case so that a sender's
    // upper-case digits still match, both in the store and against the computed hash below.
    const IncomingUploads::Key key { *fromUuid, *dirUri, *fileName, size->get<qint64>(),
        sha256->toLower().toLatin1() };
    // The name must be a single component because it is joined to the folder's uri below.
    if (!key.isValid() || !FileMgr::isValidName(key.fileName))
        co_return envelope(CommonErrors::invalidParams());
    // A partial file that holds every byte but did not land (the request
    // broke off at its very end) takes its last byte again, and lands then.
    qint64 offset = std::min(m_incoming.held(key), std::max<qint64>(key.size - 1, 0));
    // The file is there already (a folder sent again after a restart):
    // nothing needs to travel.
    qint64 existingSize = 0;
    std::optional<FsFile> existing
        = m_fileMgr.openRegularFile(FileUri(key.dirUri).child(key.fileName), &existingSize);
    // Sizes are compared first, so a file of another length is not hashed. For a non-empty file
    // the limit above stays below the size, so an offset equal to the size is given just when the
    // finished file is already in place.
    if (existing && existingSize == key.size) {
        const std::optional<QByteArray> hash = co_await m_hasher.sha256(std::move(*existing));
        if (hash && *hash == key.sha256)
            offset = key.size;
    }
    ResponseWrap wrap;
    wrap.setData(offset);
    co_return wrap.getRes();
}
