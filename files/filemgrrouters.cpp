#include "files/filemgrrouters.h"

#include "core/beneathroot.h"
#include "core/logutils.h"
#include "files/filemgr.h"
#include "files/localfilethumbmgr.h"
#include "files/uploadformreceiver.h"
#include "peers/noderoutes.h"
#include "peers/nodewire.h"
#include "server/nodepwdmgr.h"
#include "server/responsewrap.h"

#include <QFileInfo>

#include <stdexcept>

namespace {
const QByteArray kNotMultipart = QByteArrayLiteral("Not a multipart request");
const QString kFileNotExist = QStringLiteral("文件不存在");

// A key that must be there as text; anything else is the caller's error.
QString textKey(const nlohmann::ordered_json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        throw std::invalid_argument(std::string("missing or mistyped ") + key);
    return QString::fromStdString(it->get<std::string>());
}

nlohmann::ordered_json apiAuth(const nlohmann::ordered_json& body)
{
    const auto it = body.find(NodeWire::kApiAuth);
    if (it == body.end())
        throw std::invalid_argument("missing apiAuth");
    return *it;
}

HttpResponse envelope(const CommonError& error)
{
    ResponseWrap wrap;
    wrap.setError(error);
    return wrap.getRes();
}

// The whole file from its descriptor (sendfile); a range is not honoured.
HttpResponse fileAnswer(FsFile file, qint64 size)
{
    HttpResponse response = HttpResponse::fromFile(file.release(), quint64(size));
    response.setHeader("accept-ranges", "bytes");
    return response;
}

// A file that this node made itself (a thumbnail in the cache folder), still
// opened like any other: a regular file only, without waiting.
std::optional<HttpResponse> ownFileAnswer(const QString& path)
{
    const QFileInfo info(path);
    qint64 size = 0;
    std::optional<FsFile> file = BeneathRoot(info.path()).openRegularFile({ info.fileName() }, &size);
    if (!file)
        return std::nullopt;
    return fileAnswer(std::move(*file), size);
}

// The checks every JSON route makes first; a failed check is the answer.
std::optional<HttpResponse> refusedAuth(const NodePwdMgr& pwdMgr, const nlohmann::ordered_json& body)
{
    const ComExeResult<QString> check = pwdMgr.checkReqApiAuth(apiAuth(body));
    if (check.isSuccess())
        return std::nullopt;
    return envelope(check.errorValue());
}
}

FileMgrRouters::FileMgrRouters(FileMgr& fileMgr, LocalFileThumbMgr& thumbMgr, const NodePwdMgr& pwdMgr,
                               NodeQuaymoverMgrs& transferMgrs)
    : m_fileMgr(fileMgr)
    , m_thumbMgr(thumbMgr)
    , m_pwdMgr(pwdMgr)
    , m_transferMgrs(transferMgrs)
{
}

RouterNodeGroup FileMgrRouters::group()
{
    RouterNodeGroup group(QString::fromLatin1(NodeWire::kFileMgrGroup));
    auto route = [this](auto member) {
        return HttpEndpoint([this, member](HttpRequest request) { return (this->*member)(std::move(request)); });
    };
    group.addPost(QString::fromLatin1(NodeWire::kGetFileListRoute), route(&FileMgrRouters::getFileList));
    group.addPost(QString::fromLatin1(NodeWire::kDownloadFileRoute), route(&FileMgrRouters::downloadFile));
    group.addPost(QString::fromLatin1(NodeWire::kGetFileThumbRoute), route(&FileMgrRouters::getFileThumb));
    group.addPost(QString::fromLatin1(NodeWire::kUploadFileRoute),
                  HttpEndpoint::multipartForm(
                      [this](HttpRequest request) -> std::variant<HttpResponse, std::unique_ptr<MultipartFormSink>> {
                          const QByteArray type = request.header("content-type").trimmed().toLower();
                          if (!type.startsWith("multipart/"))
                              return HttpResponse::text(200, kNotMultipart);
                          if (!type.startsWith("multipart/form-data"))
                              return ResponseWrap().getRes();
                          return std::make_unique<UploadFormReceiver>(m_fileMgr, m_pwdMgr, m_transferMgrs);
                      }));
    group.addPost(QString::fromLatin1(NodeWire::kNewFolderRoute), route(&FileMgrRouters::newFolder));
    group.addPost(QString::fromLatin1(NodeWire::kRenameFolderRoute), route(&FileMgrRouters::renameFolder));
    group.addPost(QString::fromLatin1(NodeWire::kDeleteFileUriRoute), route(&FileMgrRouters::deleteFileUri));
    return group;
}

QCoro::Task<HttpResponse> FileMgrRouters::getFileList(HttpRequest request)
{
    const auto body = NodeRoutes::jsonObjectBody(request);
    try {
        const FileUri uri(textKey(body, NodeWire::kUri));
        if (auto refused = refusedAuth(m_pwdMgr, body))
            co_return *refused;
        ComExeResult<QByteArray> listing = co_await m_fileMgr.listFolderJson(
            uri, ResponseWrap().textBeforeData(), QByteArray(ResponseWrap::kTextAfterData));
        if (!listing.isSuccess())
            co_return envelope(listing.errorValue());
        co_return HttpResponse::json(std::move(*listing.data()), ResponseWrap::kContentType);
    } catch (const std::exception&) {
    }
    co_return envelope(CommonErrors::invalidParams());
}

QCoro::Task<HttpResponse> FileMgrRouters::answerFileOp(HttpRequest request, bool withName, FileOp op)
{
    const auto body = NodeRoutes::jsonObjectBody(request);
    try {
        const FileUri uri(textKey(body, NodeWire::kUri));
        const QString name = withName ? textKey(body, NodeWire::kFolderName) : QString();
        if (auto refused = refusedAuth(m_pwdMgr, body))
            co_return *refused;
        const ComExeResult<QString> result = co_await op(uri, name);
        co_return result.isSuccess() ? ResponseWrap().getRes() : envelope(result.errorValue());
    } catch (const std::exception&) {
    }
    co_return envelope(CommonErrors::invalidParams());
}

QCoro::Task<HttpResponse> FileMgrRouters::newFolder(HttpRequest request)
{
    return answerFileOp(std::move(request), true,
                        [this](FileUri uri, QString name) { return m_fileMgr.newFolder(uri, name); });
}

QCoro::Task<HttpResponse> FileMgrRouters::renameFolder(HttpRequest request)
{
    return answerFileOp(std::move(request), true,
                        [this](FileUri uri, QString name) { return m_fileMgr.renameFolder(uri, name); });
}

QCoro::Task<HttpResponse> FileMgrRouters::deleteFileUri(HttpRequest request)
{
    return answerFileOp(std::move(request), false, [this](FileUri uri, QString) { return m_fileMgr.deleteFileUri(uri); });
}

QCoro::Task<HttpResponse> FileMgrRouters::downloadFile(HttpRequest request)
{
    const auto body = NodeRoutes::jsonObjectBody(request);
    try {
        const FileUri uri(textKey(body, NodeWire::kUri));
        if (!m_pwdMgr.checkReqApiAuth(apiAuth(body)).isSuccess())
            co_return HttpResponse::text(403, "Forbidden");
        if (!uri.isValid())
            co_return HttpResponse::text(404, "Not Found");
        if (!m_fileMgr.isExist(uri))
            co_return HttpResponse::text(400, "Bad Request");
        // A folder, a pipe, or a file gone meanwhile has no content to send.
        qint64 size = 0;
        if (std::optional<FsFile> file = m_fileMgr.openRegularFile(uri, &size))
            co_return fileAnswer(std::move(*file), size);
        co_return HttpResponse::text(404, "Not Found");
    } catch (const std::exception&) {
    }
    co_return HttpResponse::text(400, "Bad Request");
}

QCoro::Task<HttpResponse> FileMgrRouters::getFileThumb(HttpRequest request)
{
    const auto body = NodeRoutes::jsonObjectBody(request);
    try {
        const FileUri uri(textKey(body, NodeWire::kUri));
        if (!m_pwdMgr.checkReqApiAuth(apiAuth(body)).isSuccess())
            co_return HttpResponse::text(403, "Forbidden");
        const ComExeResult<std::optional<QString>> thumb = co_await m_thumbMgr.getThumbFilepath(uri);
        if (!thumb.isSuccess())
            co_return envelope(CommonErrors::invalidParams());
        if (!thumb.data() || !*thumb.data())
            co_return envelope(CommonError::make(CommonErrors::kGeneric, kFileNotExist));
        if (std::optional<HttpResponse> answer = ownFileAnswer(**thumb.data()))
            co_return *answer;
        co_return envelope(CommonError::make(CommonErrors::kGeneric, kFileNotExist));
    } catch (const std::exception&) {
    }
    co_return envelope(CommonErrors::invalidParams());
}
