#pragma once

#include "core/commonerror.h"
#include "files/filemgr.h"
#include "files/fileuri.h"
#include "http/server/multipartformsink.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <memory>
#include <optional>

class NodePwdMgr;
class NodeQuaymoverMgrs;
class PartFile;
class QuaymoverRecvItem;
class Sha256Stream;

// One upload from a peer, parsed as it arrives: "apiAuth" before "file",
// "dirUri" before or after it, an optional "sha256" before it. The token is
// checked before a byte of the file is written, and the file goes to a
// temporary file that replaces the target only once the whole request is
// in: in the target folder when it is known, else in a staging folder from
// which it is moved once the folder arrives. With a "sha256" the file is
// hashed as it arrives and replaces the target only when it matches. A
// request that breaks off leaves the target as it was and no temporary
// file. A successful receive is listed in the own node's transfers.
class UploadFormReceiver : public MultipartFormSink
{
public:
    // from: the peer's address, whose wrong tokens the password manager
    // slows down.
    UploadFormReceiver(
        FileMgr& fileMgr, NodePwdMgr& pwdMgr, NodeQuaymoverMgrs& transferMgrs, QHostAddress from);
    ~UploadFormReceiver() override;

    QCoro::Task<std::optional<HttpResponse>> onPartBegin(HttpFormPart part) override;
    QCoro::Task<std::optional<HttpResponse>> onPartData(QByteArray data) override;
    QCoro::Task<std::optional<HttpResponse>> onPartEnd() override;
    QCoro::Task<HttpResponse> onEnd() override;
    // A form that cannot be read is a failed receive like any other.
    HttpResponse onFormFailure(int status) override;

private:
    enum class Part { Skipped, ApiAuth, DirUri, Sha256, File };

    std::optional<HttpResponse> beginFile(const HttpFormPart& part);
    // The file's folder and name; failure when either is unusable.
    std::optional<HttpResponse> resolveTarget(FileMgr::WriteTarget* target);
    std::optional<HttpResponse> endTextPart();
    HttpResponse refuse(const CommonError& error);

    FileMgr& m_fileMgr;
    NodePwdMgr& m_pwdMgr;
    QHostAddress m_from;
    NodeQuaymoverMgrs& m_transferMgrs;
    std::shared_ptr<QuaymoverRecvItem> m_item;

    Part m_part = Part::Skipped;
    QByteArray m_text;
    QByteArray m_textType;
    bool m_authOk = false;
    std::optional<FileUri> m_dirUri;
    bool m_fileSeen = false;
    QString m_fileName;
    std::unique_ptr<PartFile> m_file;
    // The sender's SHA-256 of the file, and ours of what arrived.
    QByteArray m_expectedSha256;
    std::unique_ptr<Sha256Stream> m_hash;
    // The file is arriving in the staging folder: its folder came later.
    bool m_staged = false;
    QString m_savePath;
};
