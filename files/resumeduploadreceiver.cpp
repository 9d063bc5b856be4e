/*
 * Takes in one upload request part by part and continues a partial file with its bytes. The text
 * parts fill m_key, m_offset and m_authOk, which must be complete when the file part begins,
 * because beginFile() checks them and then claims and opens the partial file. onPartData() appends
 * to it as long as the claim holds, and onEnd() checks the length before land() hashes the file
 * and moves it to its target. Refusals go through refuse(), which leaves the partial file on disk;
 * land() removes it when the hash differs.
 */
#include "files/resumeduploadreceiver.h"

#include "core/jsonutils.h"
#include "core/logutils.h"
#include "core/partfile.h"
#include "files/fileerrors.h"
#include "files/filehasher.h"
#include "files/filemgr.h"
#include "files/nodequaymovermgr.h"
#include "files/nodequaymovermgrs.h"
#include "files/quaymoverrecvitem.h"
#include "peers/nodewire.h"
#include "platform/clock.h"
#include "server/nodepwdmgr.h"
#include "server/responsewrap.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cerrno>

namespace {
const QString kReceiveFailed = QStringLiteral("文件接收失败: ");
// Text parts are short: ids, uris and numbers.
constexpr qsizetype kMaxTextPart = 4096;

// Accepts "42" with blanks around it; a negative, empty or overflowing number gives nullopt, which
// endTextPart() stores as -1.
std::optional<qint64> number(const QByteArray& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value >= 0 ? std::optional<qint64>(value) : std::nullopt;
}
}

// The item is made with the request, so its create time is the request's, but it joins the
// transfer list only at the end of land().
ResumedUploadReceiver::ResumedUploadReceiver(FileMgr& fileMgr, NodePwdMgr& pwdMgr,
    NodeQuaymoverMgrs& transferMgrs, IncomingUploads& incoming, QHostAddress from)
    : m_fileMgr(fileMgr)
    , m_pwdMgr(pwdMgr)
    , m_transferMgrs(transferMgrs)
    , m_incoming(incoming)
    , m_from(std::move(from))
    , m_item(std::make_shared<QuaymoverRecvItem>(
          transferMgrs.getMyNodeTransferMgr(), transferMgrs.services().clock.nowMs()))
{
}

// A request that broke off keeps what it wrote for the sender's next try.
ResumedUploadReceiver::~ResumedUploadReceiver()
{
    // Closed before the claim is given back, so the next request does not find this one still
    // holding the file open.
    m_file.close();
    if (!m_claimed.isEmpty())
        m_incoming.release(m_claimed, m_ticket);
}

HttpResponse ResumedUploadReceiver::refuse(const CommonError& error)
{
    // Closing the file also makes a later onEnd() refuse. The claim stays until the destructor.
    m_item->setFailed();
    m_file.close();
    m_inFile = false;
    ResponseWrap wrap;
    wrap.setError(error);
    return wrap.getRes();
}

HttpResponse ResumedUploadReceiver::takenOver()
{
    LogUtils::d(QStringLiteral("a newer request of the sender goes on with ") + m_key.fileName);
    return refuse(FileErrors::uploadOffsetMismatch());
}

HttpResponse ResumedUploadReceiver::onFormFailure(int status)
{
    LogUtils::e(kReceiveFailed
        + (status == 413 ? QStringLiteral("form over its limits") : QStringLiteral("malformed form")));
    return refuse(FileErrors::internalError());
}

QCoro::Task<std::optional<HttpResponse>> ResumedUploadReceiver::onPartBegin(HttpFormPart part)
{
    m_text.clear();
    m_partName = part.name;
    // m_offset is -1 until a usable offset part was read, so a file part ahead of it is passed
    // over and its bytes are dropped. A second file part is passed over as well, because the file
    // is still open from the first.
    if (part.name == NodeWire::kFilePart && !m_inFile && m_offset >= 0 && !m_file.isOpen())
        co_return beginFile(part);
    co_return std::nullopt;
}

std::optional<HttpResponse> ResumedUploadReceiver::beginFile(const HttpFormPart& part)
{
    if (!m_authOk)
        return refuse(CommonErrors::invalidParams());
    m_key.fileName = QString::fromUtf8(part.filename);
    // An offset equal to the size is allowed: the bytes are all there and only the check and the
    // move remain.
    if (!m_key.isValid() || !FileMgr::isValidName(m_key.fileName) || m_offset > m_key.size)
        return refuse(CommonErrors::invalidParams());
    // The folder must be there now, or the bytes would wait for nothing.
    const ComExeResult<FileMgr::WriteTarget> target
        = m_fileMgr.resolveForWrite(FileUri(m_key.dirUri), m_key.fileName);
    if (!target.isSuccess())
        return refuse(target.errorValue());
    const QString path = m_incoming.pathFor(m_key);
    const std::optional<quint64> ticket = m_incoming.claim(path);
    if (!ticket) {
        LogUtils::e(kReceiveFailed + QStringLiteral("being landed: ") + m_key.fileName);
        return refuse(FileErrors::uploadOffsetMismatch());
    }
    // Noted before anything below can fail, so the destructor gives the claim back on each of
    // those returns.
    m_claimed = path;
    m_ticket = *ticket;
    QDir().mkpath(m_incoming.folder());
    // Asked before open(), which creates the file when it is missing.
    const bool fresh = !QFileInfo::exists(path);
    m_file.setFileName(path);
    // Unbuffered: a request taken over leaves no bytes behind to be written
    // later.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        LogUtils::e(kReceiveFailed + m_file.errorString());
        return refuse(FileErrors::internalError());
    }
    // Less than the sender thinks: it asks again and goes on from there.
    if (m_file.size() < m_offset)
        return refuse(FileErrors::uploadOffsetMismatch());
    // Cuts off what lies beyond the sender's offset: with 900 bytes kept and an offset of 600, the
    // file shrinks to 600 and writing goes on from there.
    if (!m_file.resize(m_offset) || !m_file.seek(m_offset)) {
        LogUtils::e(kReceiveFailed + m_file.errorString());
        return refuse(FileErrors::internalError());
    }
    // A new partial file is a good moment to drop those nobody goes on with.
    if (fresh) {
        m_incoming.dropOtherVersions(m_key);
        m_incoming.clearStale();
    }
    m_item->setReceiving(target.data()->path);
    m_inFile = true;
    return std::nullopt;
}

QCoro::Task<std::optional<HttpResponse>> ResumedUploadReceiver::onPartData(QByteArray data)
{
    if (m_inFile) {
        // Checked for each block, since a newer request can take the file over between two of
        // them.
        if (!m_incoming.holds(m_claimed, m_ticket))
            co_return takenOver();
        // Never past the announced size: the rest could not be the file.
        if (m_file.pos() + data.size() > m_key.size)
            co_return refuse(CommonErrors::invalidParams());
        if (m_file.write(data) != data.size()) {
            LogUtils::e(kReceiveFailed + m_file.errorString());
            co_return refuse(FileErrors::internalError());
        }
    } else if (m_partName != NodeWire::kFilePart) {
        if (m_text.size() + data.size() > kMaxTextPart)
            co_return refuse(CommonErrors::invalidParams());
        m_text.append(data);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<HttpResponse>> ResumedUploadReceiver::onPartEnd()
{
    if (m_inFile) {
        // The file stays open: onEnd() takes that as the sign that a file part was accepted.
        m_inFile = false;
        co_return std::nullopt;
    }
    if (m_partName == NodeWire::kApiAuth) {
        const auto token = JsonUtils::parse(std::string_view(m_text.constData(), size_t(m_text.size())));
        const ComExeResult<QString> check = token.is_discarded()
            ? ComExeResult<QString>::error(CommonErrors::invalidParams())
            : m_pwdMgr.checkReqApiAuth(token);
        // The refusal is sent only after holdBackFailure() has finished. Without this part passing
        // first, beginFile() turns the file away.
        if (!check.isSuccess()) {
            HttpResponse refused = refuse(check.errorValue());
            co_await m_pwdMgr.holdBackFailure(m_from);
            co_return refused;
        }
        m_authOk = true;
        co_return std::nullopt;
    }
    endTextPart();
    co_return std::nullopt;
}

void ResumedUploadReceiver::endTextPart()
{
    // Parts with other names are ignored. The hash is put in lower case because land() compares it
    // byte for byte.
    if (m_partName == NodeWire::kDirUri)
        m_key.dirUri = QString::fromUtf8(m_text);
    else if (m_partName == NodeWire::kFromUuid)
        m_key.fromUuid = QString::fromUtf8(m_text.trimmed());
    else if (m_partName == NodeWire::kSha256Part)
        m_key.sha256 = m_text.trimmed().toLower();
    else if (m_partName == NodeWire::kSize)
        m_key.size = number(m_text).value_or(-1);
    else if (m_partName == NodeWire::kOffset)
        m_offset = number(m_text).value_or(-1);
}

QCoro::Task<HttpResponse> ResumedUploadReceiver::onEnd()
{
    if (!m_authOk || !m_file.isOpen())
        co_return refuse(CommonErrors::invalidParams());
    if (!m_incoming.holds(m_claimed, m_ticket))
        co_return takenOver();
    if (!m_file.flush()) {
        LogUtils::e(kReceiveFailed + m_file.errorString());
        co_return refuse(FileErrors::internalError());
    }
    // A piece may end early: with 700 of 1000 bytes the request is refused, but the 700 stay for
    // the next one to build on.
    if (m_file.size() != m_key.size)
        co_return refuse(FileErrors::uploadOffsetMismatch());
    // land() suspends while it hashes, so the landing is registered before that; failure here
    // means the claim was lost.
    if (!m_incoming.startLanding(m_claimed, m_ticket))
        co_return takenOver();
    co_return co_await land();
}

QCoro::Task<HttpResponse> ResumedUploadReceiver::land()
{
    m_file.close();
    // A copy of the path for the jobs, which then need nothing of this object.
    const QString partial = m_claimed;
    QFuture<std::optional<QByteArray>> hashing
        = QtConcurrent::run([partial] { return FileHasher::sha256OfPath(partial); });
    const std::optional<QByteArray> ours = co_await hashing;
    // The file is removed on a mismatch, because continuing from wrong bytes could not give the
    // right hash. A file that could not be hashed is treated the same way.
    if (!ours || *ours != m_key.sha256) {
        LogUtils::e(kReceiveFailed + FileErrors::kVerifyFailed + QLatin1Char(' ') + m_key.fileName);
        QFile::remove(partial);
        co_return refuse(CommonError::make(CommonErrors::kGeneric, FileErrors::kVerifyFailed));
    }
    // The folder again: it may have gone while the bytes arrived.
    const ComExeResult<FileMgr::WriteTarget> target
        = m_fileMgr.resolveForWrite(FileUri(m_key.dirUri), m_key.fileName);
    if (!target.isSuccess())
        co_return refuse(target.errorValue());
    const BeneathRoot incoming(m_incoming.folder());
    const QString partialName = QFileInfo(partial).fileName();
    // ENOENT stands for an incoming folder that could not be opened and leads to the refusal
    // below.
    int error = incoming.isOpen()
        ? incoming.root().rename(partialName, target.data()->folder, target.data()->name, true)
        : ENOENT;
    if (error == EXDEV) {
        // A space on another file system: copied over on a worker.
        const DirHandle folder = target.data()->folder;
        const QString name = target.data()->name;
        auto copy = [partial, folder, name] {
            PartFile file(folder, name);
            QFile source(partial);
            QString why;
            if (!source.open(QIODevice::ReadOnly) || !file.open(&why))
                return false;
            QByteArray buffer(1 << 20, Qt::Uninitialized);
            for (qint64 got; (got = source.read(buffer.data(), buffer.size())) > 0;) {
                if (!file.write(buffer.constData(), got))
                    return false;
            }
            // read() ends the loop both at the end and on an error; atEnd() tells them apart, so a
            // source read halfway is not committed.
            return source.atEnd() && file.commit(&why);
        };
        QFuture<bool> copying = QtConcurrent::run(std::move(copy));
        const bool copied = co_await copying;
        error = copied && QFile::remove(partial) ? 0 : EIO;
    }
    if (error != 0) {
        LogUtils::e(kReceiveFailed + QStringLiteral("cannot land ") + target.data()->path);
        co_return refuse(FileErrors::internalError());
    }
    m_item->setReceived(target.data()->path);
    // Added before the notification, so a listener that reads the list finds the item in it.
    m_item->owner().addItem(m_item);
    m_transferMgrs.notifyListChange();
    co_return ResponseWrap().getRes();
}
