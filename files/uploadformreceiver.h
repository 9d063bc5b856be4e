#pragma once

#include "files/fileuri.h"
#include "core/commonerror.h"
#include "http/server/multipartformsink.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class FileMgr;
class NodePwdMgr;
class NodeQuaymoverMgrs;
class PartFile;
class QuaymoverRecvItem;

// One upload from a peer, parsed as it arrives: "apiAuth", then "dirUri",
// then "file". The token is checked before a byte of the file is written,
// and the file goes to a temporary file in the target folder that replaces
// the target only once the whole request is in; a request that breaks off
// leaves the target as it was and no temporary file. A successful receive
// is listed in the own node's transfers.
class UploadFormReceiver : public MultipartFormSink
{
public:
    UploadFormReceiver(FileMgr& fileMgr, const NodePwdMgr& pwdMgr, NodeQuaymoverMgrs& transferMgrs);
    ~UploadFormReceiver() override;

    QCoro::Task<std::optional<HttpResponse>> onPartBegin(HttpFormPart part) override;
    QCoro::Task<std::optional<HttpResponse>> onPartData(QByteArray data) override;
    QCoro::Task<std::optional<HttpResponse>> onPartEnd() override;
    QCoro::Task<HttpResponse> onEnd() override;
    // A form that cannot be read is a failed receive like any other.
    HttpResponse onFormFailure(int status) override;

private:
    enum class Part { Skipped, ApiAuth, DirUri, File };

    std::optional<HttpResponse> beginFile(const HttpFormPart& part);
    std::optional<HttpResponse> endTextPart();
    HttpResponse refuse(const CommonError& error);

    FileMgr& m_fileMgr;
    const NodePwdMgr& m_pwdMgr;
    NodeQuaymoverMgrs& m_transferMgrs;
    std::shared_ptr<QuaymoverRecvItem> m_item;

    Part m_part = Part::Skipped;
    QByteArray m_text;
    QByteArray m_textType;
    bool m_authOk = false;
    std::optional<FileUri> m_dirUri;
    bool m_fileSeen = false;
    std::unique_ptr<PartFile> m_file;
    QString m_savePath;
};
