/*
 * Receives an uploaded file from a peer as form parts arrive, and puts it in the folder the form
 * names. Each part goes through onPartBegin, onPartData and onPartEnd, with m_part telling what
 * its bytes are; onEnd finishes the request. The token has to come before the file, and so does
 * the hash if it is to be checked, while the folder may follow: the bytes then wait in a staging
 * folder. Every refusal passes through refuse, which fails the transfer item and drops the file.
 */
#include "files/uploadformreceiver.h"

#include "core/jsonutils.h"
#include "core/logutils.h"
#include "files/fileerrors.h"
#include "files/filemgr.h"
#include "files/filepathutils.h"
#include "files/nodequaymovermgr.h"
#include "files/quaymoverrecvitem.h"
#include "files/sha256stream.h"
#include "peers/nodewire.h"
#include "core/partfile.h"
#include "platform/clock.h"
#include "server/nodepwdmgr.h"
#include "server/responsewrap.h"

#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <tuple>
#include <utility>

namespace {
const QString kReceiveFailed = QStringLiteral("文件接收失败: ");

// The part's text in its declared character set; UTF-8 when none is given
// or the set is unknown.
QString decodeText(const QByteArray& text, const QByteArray& contentType)
{
    const qsizetype at = contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        QByteArray charset = contentType.mid(at + 8);
        charset = charset.left(charset.indexOf(';')).trimmed();
        if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
            charset = charset.mid(1, charset.size() - 2);
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(text);
    }
    return QString::fromUtf8(text);
}
}

UploadFormReceiver::UploadFormReceiver(
    FileMgr& fileMgr, NodePwdMgr& pwdMgr, NodeQuaymoverMgrs& transferMgrs, QHostAddress from)
    : m_fileMgr(fileMgr)
    , m_pwdMgr(pwdMgr)
    , m_from(std::move(from))
    , m_transferMgrs(transferMgrs)
    , m_item(std::make_shared<QuaymoverRecvItem>(
          transferMgrs.getMyNodeTransferMgr(), transferMgrs.services().clock.nowMs()))
{
}

// Without onEnd the request broke off: the part file removes itself.
UploadFormReceiver::~UploadFormReceiver() = default;

HttpResponse UploadFormReceiver::refuse(const CommonError& error)
{
    m_item->setFailed();
    m_file.reset();
    // Data still coming for this part then falls into the skipping case of onPartData instead of
    // reaching the dropped file.
    m_part = Part::Skipped;
    ResponseWrap wrap;
    wrap.setError(error);
    return wrap.getRes();
}

HttpResponse UploadFormReceiver::onFormFailure(int status)
{
    // The status only picks the log text; the peer gets the same internal error either way.
    LogUtils::e(kReceiveFailed
        + (status == 413 ? QStringLiteral("form over its limits") : QStringLiteral("malformed form")));
    return refuse(FileErrors::internalError());
}

QCoro::Task<std::optional<HttpResponse>> UploadFormReceiver::onPartBegin(HttpFormPart part)
{
    m_text.clear();
    m_textType = part.contentType;
    // Unknown parts stay skipped, and so do a second file and a hash that follows the file, as
    // beginFile settles whether the bytes are hashed.
    m_part = Part::Skipped;
    if (part.name == NodeWire::kApiAuth)
        m_part = Part::ApiAuth;
    else if (part.name == NodeWire::kDirUri)
        m_part = Part::DirUri;
    else if (part.name == NodeWire::kSha256Part && !m_fileSeen)
        m_part = Part::Sha256;
    else if (part.name == NodeWire::kFilePart && !m_fileSeen)
        co_return beginFile(part);
    co_return std::nullopt;
}

// Called from beginFile when the folder came first, else from onEnd, when all parts have been
// read. Without a folder it refuses; on success it fills target and keeps the path for the
// transfer item.
std::optional<HttpResponse> UploadFormReceiver::resolveTarget(FileMgr::WriteTarget* target)
{
    const ComExeResult<FileMgr::WriteTarget> resolved = m_dirUri
        ? m_fileMgr.resolveForWrite(*m_dirUri, m_fileName)
        : ComExeResult<FileMgr::WriteTarget>::error(FileErrors::folderMissing());
    if (!resolved.isSuccess()) {
        if (!m_dirUri || !m_fileMgr.toFilepath(*m_dirUri))
            LogUtils::e(QStringLiteral("savepath is empty"));
        return refuse(resolved.errorValue());
    }
    *target = *resolved.data();
    m_savePath = target->path;
    m_item->setReceiving(m_savePath);
    return std::nullopt;
}

std::optional<HttpResponse> UploadFormReceiver::beginFile(const HttpFormPart& part)
{
    // Set ahead of the checks, so a refused file also counts as the form's one file.
    m_fileSeen = true;
    // A file ahead of its token, or without one, is refused like a wrong token.
    if (!m_authOk)
        return refuse(CommonErrors::invalidParams());
    m_fileName = part.hasFilename ? QString::fromUtf8(part.filename) : QString();
    if (m_dirUri) {
        FileMgr::WriteTarget target;
        if (std::optional<HttpResponse> refused = resolveTarget(&target))
            return refused;
        m_file = std::make_unique<PartFile>(std::move(target.folder), std::move(target.name));
    } else {
        // The folder is not known yet: the bytes go to the staging folder, and onEnd retargets the
        // file.
        const std::optional<DirHandle> staging = m_fileMgr.stagingFolder();
        if (!staging) {
            LogUtils::e(QStringLiteral("no folder to receive ") + m_fileName + QStringLiteral(" in"));
            return refuse(FileErrors::internalError());
        }
        m_file = std::make_unique<PartFile>(*staging, FilePathUtils::getFilename(m_fileName));
        m_staged = true;
    }
    QString error;
    if (!m_file->open(&error)) {
        LogUtils::e(error);
        return refuse(FileErrors::internalError());
    }
    // With no hash part, or an empty one, the content is not verified.
    if (!m_expectedSha256.isEmpty())
        m_hash = std::make_unique<Sha256Stream>();
    // Set only after a successful open, so onPartData can use m_file without a test.
    m_part = Part::File;
    return std::nullopt;
}

QCoro::Task<std::optional<HttpResponse>> UploadFormReceiver::onPartData(QByteArray data)
{
    switch (m_part) {
    case Part::Skipped:
        break;
    case Part::ApiAuth:
    case Part::DirUri:
    // For the hash, 60 collected characters plus 10 more make 70, so the text becomes "-". No hex
    // digest starts like that, so onEnd refuses the file instead of leaving it unchecked.
    case Part::Sha256:
        // A hash is 64 characters; more is not one.
        if (m_part != Part::Sha256 || m_text.size() + data.size() <= 64)
            m_text.append(data);
        else
            m_text = "-";
        break;
    case Part::File:
        // The result of add can be ignored: a failed stream gives an empty digest, which never
        // equals the non-empty expected hash.
        if (m_hash)
            m_hash->add(data.constData(), data.size());
        if (!m_file->write(data.constData(), data.size())) {
            LogUtils::e(QStringLiteral("cannot write ") + m_savePath);
            co_return refuse(FileErrors::internalError());
        }
        break;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<HttpResponse>> UploadFormReceiver::onPartEnd()
{
    // Read first, as a refusal inside endTextPart resets m_part.
    const bool tokenPart = m_part == Part::ApiAuth;
    std::optional<HttpResponse> answer = endTextPart();
    m_part = Part::Skipped;
    // Only a refused token waits for holdBackFailure before its answer; other refusals go out at
    // once.
    if (answer && tokenPart)
        co_await m_pwdMgr.holdBackFailure(m_from);
    co_return answer;
}

std::optional<HttpResponse> UploadFormReceiver::endTextPart()
{
    if (m_part == Part::ApiAuth) {
        const auto token = JsonUtils::parse(std::string_view(m_text.constData(), size_t(m_text.size())));
        if (token.is_discarded())
            return refuse(CommonErrors::invalidParams());
        const ComExeResult<QString> check = m_pwdMgr.checkReqApiAuth(token);
        if (!check.isSuccess())
            return refuse(check.errorValue());
        m_authOk = true;
    } else if (m_part == Part::DirUri && (!m_file || m_staged)) {
        // Taken until a file is being written straight to its folder; from then on a further
        // folder part changes nothing.
        m_dirUri = FileUri(decodeText(m_text, m_textType));
    } else if (m_part == Part::Sha256) {
        // Sha256Stream gives lower-case hex, and onEnd compares byte for byte.
        m_expectedSha256 = m_text.trimmed().toLower();
    }
    return std::nullopt;
}

QCoro::Task<HttpResponse> UploadFormReceiver::onEnd()
{
    // Catches a form that carried neither token nor file, which no earlier step refuses.
    if (!m_authOk)
        co_return refuse(CommonErrors::invalidParams());
    if (m_file) {
        // Compared before the commit, so a file whose content does not match is dropped instead of
        // placed.
        if (m_hash && m_hash->hexDigest() != m_expectedSha256) {
            LogUtils::e(kReceiveFailed + FileErrors::kVerifyFailed + QLatin1Char(' ') + m_fileName);
            co_return refuse(CommonError::make(CommonErrors::kGeneric, FileErrors::kVerifyFailed));
        }
        FileMgr::WriteTarget target;
        if (m_staged) {
            if (std::optional<HttpResponse> refused = resolveTarget(&target))
                co_return *refused;
            m_file->retarget(std::move(target.folder), std::move(target.name));
        }
        QString error;
        bool committed = false;
        if (m_staged) {
            // A staged file whose folder lies on another file system is
            // copied over: on a worker, not on the loop every peer shares.
            // The sink outlives this call, so the file does too.
            PartFile* file = m_file.get();
            // The error comes back by value with the result; the job touches nothing of this
            // coroutine but the file.
            auto job = [file] {
                QString jobError;
                const bool ok = file->commit(&jobError);
                return std::pair<bool, QString>(ok, jobError);
            };
            std::tie(committed, error) = co_await QtConcurrent::run(std::move(job));
        } else {
            committed = m_file->commit(&error);
        }
        if (!committed) {
            LogUtils::e(kReceiveFailed + error);
            co_return refuse(FileErrors::internalError());
        }
        m_file.reset();
        // The item gets its final state before it joins the list and the change is announced; only
        // received files are added here.
        m_item->setReceived(m_savePath);
        NodeQuaymoverMgr& own = m_item->owner();
        own.addItem(m_item);
        m_transferMgrs.notifyListChange();
    }
    co_return ResponseWrap().getRes();
}
