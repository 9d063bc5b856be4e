#include "files/filedownloaditem.h"

#include "core/logutils.h"
#include "files/filemgr.h"
#include "files/filetransferclient.h"
#include "files/fileutils.h"
#include "files/nodequaymovermgr.h"

#include <QDir>
#include <QFileInfo>

FileDownloadItem::FileDownloadItem(
    NodeQuaymoverMgr& owner, qint64 createTime, FileItem remote, QString targetFolder)
    : QuaymoverItem(owner, createTime)
    , m_remote(std::move(remote))
    , m_targetFolder(std::move(targetFolder))
{
    // Where it goes unless the name is taken when it starts: the list shows
    // that name even for an item that never ran.
    if (!m_targetFolder.isEmpty())
        setLocalPath(QDir::toNativeSeparators(QDir(m_targetFolder).filePath(m_remote.uri.getFilename())));
}

void FileDownloadItem::removeLeftovers()
{
    if (m_download)
        m_download->discard();
}

void FileDownloadItem::describeForResume(TransferHistory::Entry& entry) const
{
    entry.source = m_remote.uri.uri();
    entry.target = m_targetFolder;
    entry.size = m_remote.fileSize;
    entry.replaceExisting = m_replaceExisting;
    if (m_download)
        m_download->describe(entry);
}

void FileDownloadItem::restore(const TransferHistory::Entry& entry)
{
    QuaymoverItem::restore(entry);
    m_replaceExisting = entry.replaceExisting;
    // Without a part it never got going: the name is chosen again.
    m_download = VerifiedDownload::resumed(entry);
}

QCoro::Task<> FileDownloadItem::start()
{
    if (!beginRun())
        co_return;
    // The name comes from the peer: one plain component, or it could reach
    // outside the target folder.
    const QString name = m_remote.uri.getFilename();
    // No folder (the default one could not be made) must not mean the
    // process's current folder.
    if (!FileMgr::isValidName(name) || !QDir::isAbsolutePath(m_targetFolder)) {
        fail(TransferFailure::LocalFile);
        LogUtils::e(QStringLiteral("start  下载失败"));
        co_return;
    }
    // A retry goes on into the part file of the name chosen at first.
    if (!m_download) {
        const QDir folder(m_targetFolder);
        const QString free
            = m_replaceExisting ? name : FileUtils::freeName(name, [&folder](const QString& n) {
                  return QFileInfo::exists(folder.filePath(n));
              });
        setLocalPath(QDir::toNativeSeparators(folder.filePath(free)));
    }
    setState(QuaymoverState::QS_DOWNLOADING);
    ProgressCallback onReceive = [this](qint64 done, qint64 all) { setProgress(done, all); };
    if (!m_download)
        m_download.emplace(localPath());
    VerifiedDownload::VersionNote onVersion = [this](bool startedOver) {
        if (startedOver)
            setStartedOver();
        else
            Q_EMIT resumeDataChanged();
    };
    const HttpResult<QString> result
        = co_await m_download->run(owner().services().client, owner().transferNode(), m_remote.uri,
            m_remote.fileSize, cancelToken(), std::move(onReceive), std::move(onVersion));
    if (result.isSuccessful()) {
        setState(QuaymoverState::QS_DOWNLOADED);
        LogUtils::d(QStringLiteral("下载成功"));
    } else {
        fail(result);
        LogUtils::e(QStringLiteral("start  下载失败"));
    }
}
