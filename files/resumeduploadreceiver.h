#pragma once

#include "core/commonerror.h"
#include "files/incominguploads.h"
#include "http/server/multipartformsink.h"

#include <QFile>
#include <QHostAddress>

#include <memory>

class FileMgr;
class NodePwdMgr;
class NodeQuaymoverMgrs;
class QuaymoverRecvItem;

// One piece of a continued upload, parsed as it arrives: "apiAuth",
// "dirUri", "fromUuid", "size", "sha256" and "offset" ahead of "file",
// whose name is the one the file lands under. The bytes go after the first
// `offset` bytes of the partial file kept for that sender, target and file
// (IncomingUploads), and stay there when the request breaks off. Once the
// partial file holds `size` bytes it is hashed; a match takes the target's
// name (replacing a file there), a mismatch is dropped.
class ResumedUploadReceiver : public MultipartFormSink
{
public:
    ResumedUploadReceiver(FileMgr& fileMgr, NodePwdMgr& pwdMgr, NodeQuaymoverMgrs& transferMgrs,
        IncomingUploads& incoming, QHostAddress from);
    ~ResumedUploadReceiver() override;

    QCoro::Task<std::optional<HttpResponse>> onPartBegin(HttpFormPart part) override;
    QCoro::Task<std::optional<HttpResponse>> onPartData(QByteArray data) override;
    QCoro::Task<std::optional<HttpResponse>> onPartEnd() override;
    QCoro::Task<HttpResponse> onEnd() override;
    HttpResponse onFormFailure(int status) override;

private:
    std::optional<HttpResponse> beginFile(const HttpFormPart& part);
    void endTextPart();
    HttpResponse refuse(const CommonError& error);
    // The sender's newer request took the partial file over.
    HttpResponse takenOver();
    // The complete partial file, checked, into its place.
    QCoro::Task<HttpResponse> land();

    FileMgr& m_fileMgr;
    NodePwdMgr& m_pwdMgr;
    NodeQuaymoverMgrs& m_transferMgrs;
    IncomingUploads& m_incoming;
    QHostAddress m_from;
    std::shared_ptr<QuaymoverRecvItem> m_item;

    QByteArray m_partName;
    QByteArray m_text;
    bool m_authOk = false;
    IncomingUploads::Key m_key;
    qint64 m_offset = -1;
    QFile m_file;
    QString m_claimed;
    quint64 m_ticket = 0;
    bool m_inFile = false;
};
