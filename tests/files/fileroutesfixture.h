#pragma once

#include "core/sharepreferenceutils.h"
#include "files/filemgrrouters.h"
#include "files/filetransferclient.h"
#include "files/incominguploads.h"
#include "files/nodequaymovermgrs.h"
#include "http/server/httpserverengine.h"
#include "server/nodepwdmgr.h"
#include "tests/files/hostileinputs.h"
#include "tests/support/rawhttpclient.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

// Transfers are not what these tests are about: every call fails at once.
class RefusingTransferClient : public FileTransferClient
{
public:
    QCoro::Task<HttpResult<QString>> downloadUri(
        TransferNode, FileUri, qint64, QString, CancelToken, ProgressCallback) override;
    QCoro::Task<HttpResult<QString>> uploadFileToUri(
        TransferNode, FileUri, QString, QString, CancelToken, ProgressCallback) override;
    QCoro::Task<ComExeResult<QList<FileItem>>> getFileList(TransferNode, FileUri) override;
    QCoro::Task<HttpResult<QString>> newFolder(TransferNode, FileUri, QString) override;
};

struct FormPart
{
    QByteArray name;
    std::optional<QByteArray> filename;
    QByteArray content;
};

// The file routes of a node whose password is "pw", served on 127.0.11.1
// (or the address given) over the containment fixture's space.
struct FileRoutesFixture
{
    static inline const QString kOwnUuid = QStringLiteral("own-node");

    explicit FileRoutesFixture(QHostAddress address = QHostAddress(QStringLiteral("127.0.11.1")));

    QHostAddress address;
    ContainmentFixture fx;
    SharePreferenceUtils prefs { fx.env.dir.filePath(QStringLiteral("shared_preferences.json")) };
    NodePwdMgr pwdMgr;
    RefusingTransferClient transferClient;
    NodeQuaymoverMgrs transfers;
    IncomingUploads incoming { fx.env.dir.filePath(QStringLiteral("incoming")), fx.env.clock };
    FileMgrRouters routers;
    std::unique_ptr<HttpServerEngine> engine;

    nlohmann::ordered_json token() const { return pwdMgr.genReqApiAuth(kOwnUuid); }
    // A token made with the wrong password.
    static nlohmann::ordered_json wrongToken();

    std::optional<RawHttpResponse> post(const char* route, const nlohmann::ordered_json& body);
    std::optional<RawHttpResponse> post(
        const char* route, const QByteArray& body, const QByteArray& contentType = "application/json");
    // An upload request as a peer would send it.
    static QByteArray uploadRequest(const QList<FormPart>& parts);
    QList<FormPart> uploadParts(
        const QString& dirUri, const QByteArray& filename, const QByteArray& content) const;
    std::optional<RawHttpResponse> upload(const QList<FormPart>& parts);
    std::unique_ptr<RawHttpClient> connect();
};

// The envelope of an answer; null when the answer is not one.
nlohmann::json envelopeOf(const std::optional<RawHttpResponse>& response);
