/*
 * Sends one local file into a peer's folder and reports progress and outcome through the item's
 * state. When the peer's files must not be replaced, a free name is first chosen from the folder's
 * listing. That name belongs to the resume data, so a restored item skips the choice and sends
 * under the same name again.
 */
#include "files/fileuploaditem.h"

#include "core/logutils.h"
#include "files/filetransferclient.h"
#include "files/fileutils.h"
#include "files/nodequaymovermgr.h"

#include <QSet>

FileUploadItem::FileUploadItem(NodeQuaymoverMgr& owner, qint64 createTime, QString filePath, QString folderUri)
    : QuaymoverItem(owner, createTime)
    , m_folderUri(std::move(folderUri))
{
    setLocalPath(std::move(filePath));
}

void FileUploadItem::describeForResume(TransferHistory::Entry& entry) const
{
    entry.source = localPath();
    entry.target = m_folderUri;
    entry.replaceExisting = m_replaceExisting;
    entry.remoteName = m_remoteName;
}

void FileUploadItem::restore(const TransferHistory::Entry& entry)
{
    // The base restores its own share of the entry; the two fields below are this class's
    // additions. The folder uri is not read back here, since the constructor takes it.
    QuaymoverItem::restore(entry);
    m_replaceExisting = entry.replaceExisting;
    m_remoteName = entry.remoteName;
}

QCoro::Task<> FileUploadItem::start()
{
    if (!beginRun())
        co_return;
    setState(QuaymoverState::QS_UPLOADING);
    // A name that is already set comes from an earlier start or from restore and must not be
    // chosen anew.
    if (!m_replaceExisting && m_remoteName.isEmpty())
        co_await chooseFreeName();
    // Choosing a name waits for the peer, and the item may have been cancelled in the meantime.
    if (cancelled()) {
        fail(TransferFailure::Cancelled);
        co_return;
    }
    ProgressCallback onSend = [this](qint64 done, qint64 all) { setProgress(done, all); };
    const HttpResult<QString> result
        = co_await owner().services().client.uploadFileToUri(owner().transferNode(), FileUri(m_folderUri),
            localPath(), m_remoteName, cancelToken(), std::move(onSend));
    if (result.isSuccessful()) {
        setState(QuaymoverState::QS_UPLOADED);
    } else {
        fail(result);
        LogUtils::e(QStringLiteral("上传失败"));
    }
}

QCoro::Task<> FileUploadItem::chooseFreeName()
{
    const ComExeResult<QList<FileItem>> listed
        = co_await owner().services().client.getFileList(owner().transferNode(), FileUri(m_folderUri));
    // Without a listing the upload goes under its own name: the peer's
    // folder is most likely out of reach anyway, and the send says so.
    if (ownerGone() || !listed.isSuccess())
        co_return;
    QSet<QString> taken;
    // Folders count as taken too, since their names share the same listing.
    for (const FileItem& entry : listed.data().value_or(QList<FileItem>()))
        taken.insert(entry.uri.getFilename());
    m_remoteName
        = FileUtils::freeName(getFilename(), [&taken](const QString& n) { return taken.contains(n); });
    // A restart must go on under the same name, where the peer keeps the
    // bytes so far.
    Q_EMIT resumeDataChanged();
}
