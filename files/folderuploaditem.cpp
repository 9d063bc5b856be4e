/*
 * Uploads a local folder in steps that depend on each other: the tree is scanned on a worker
 * thread, the top folder is made at the peer, then the subfolders in tree order, and last the
 * files through moveFiles(). Target uris are built from the top folder's uri and the relative
 * parts. Failing to scan or to make the top folder ends the run, while a failed subfolder is only
 * logged.
 */
#include "files/folderuploaditem.h"

#include "core/logutils.h"
#include "files/filepathutils.h"
#include "files/filetransferclient.h"
#include "files/nodequaymovermgr.h"

#include <QDir>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

namespace {
// With no parts the uri comes back unchanged, so entries directly in the folder land in the top
// one.
FileUri descend(FileUri uri, const QStringList& parts)
{
    for (const QString& part : parts)
        uri = uri.child(part);
    return uri;
}
}

FolderUploadItem::FolderUploadItem(
    NodeQuaymoverMgr& owner, qint64 createTime, QString folderPath, QString targetUri)
    : FolderTransferItem(owner, createTime, QuaymoverState::QS_UPLOADING, QuaymoverState::QS_UPLOADED)
    , m_targetUri(std::move(targetUri))
{
    // Drops a trailing slash, so that the path ends in the folder's own name.
    setLocalPath(QDir::cleanPath(folderPath));
}

void FolderUploadItem::describeForResume(TransferHistory::Entry& entry) const
{
    entry.source = localPath();
    entry.target = m_targetUri;
}

QCoro::Task<bool> FolderUploadItem::run()
{
    const QString folder = localPath();
    // The path is captured by copy, so the worker thread does not touch this item.
    QFuture<std::optional<FolderTree>> scan
        = QtConcurrent::run([folder] { return FolderTree::scanLocal(folder); });
    const std::optional<FolderTree> tree = co_await scan;
    const QString name = getFilename();
    // Asked before the tree is looked at, so a cancel during the scan is not logged as a read
    // failure.
    if (cancelled())
        co_return false;
    if (!tree || name.isEmpty()) {
        LogUtils::e(QStringLiteral("上传失败: cannot read ") + folder);
        co_return false;
    }
    FileTransferClient& client = owner().services().client;
    // Every wait below is followed by a look at cancelled(), which also
    // covers an owner (and its client) that went away meanwhile.
    const FileUri top = FileUri(m_targetUri).child(name);
    HttpResult<QString> made = co_await client.newFolder(owner().transferNode(), FileUri(m_targetUri), name);
    if (cancelled())
        co_return false;
    if (!made.isSuccessful()) {
        LogUtils::e(QStringLiteral("上传失败: newFolder ") + name);
        noteFailure(made);
        co_return false;
    }
    // A folder that could not be made fails its files at the peer; the
    // others still go.
    for (const QStringList& parts : tree->folders) {
        if (cancelled())
            co_return false;
        // For the parts a, b, c the parent is top/a/b and the new name is c; a single part has top
        // itself as its parent.
        made = co_await client.newFolder(
            owner().transferNode(), descend(top, parts.first(parts.size() - 1)), parts.last());
        if (!made.isSuccessful())
            LogUtils::e(QStringLiteral("上传失败: newFolder ") + parts.join(QLatin1Char('/')));
    }
    // Holds its own copies of the uri and the path, as it is called again after each file's wait.
    // The parts a, b.txt send folder/a/b.txt into top/a.
    MoveFile send = [this, top, folder](const FolderTree::File& file, ProgressCallback onSend) {
        return owner().services().client.uploadFileToUri(owner().transferNode(),
            descend(top, file.parts.first(file.parts.size() - 1)),
            folder + QLatin1Char('/') + file.parts.join(QLatin1Char('/')), QString(), cancelToken(),
            std::move(onSend));
    };
    const bool ok = co_await moveFiles(*tree, std::move(send));
    if (!ok)
        LogUtils::e(QStringLiteral("上传失败"));
    co_return ok;
}
