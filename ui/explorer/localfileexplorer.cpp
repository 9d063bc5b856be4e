/*
 * Shows a folder of local storage by passing listing, creating, renaming, deleting and adding on
 * to the shared file manager, which does the disk work. Listing, creating and adding read the
 * current folder at the moment they are called. Picked items are handed out as plain paths:
 * reqFiles() fills the path list and the requested count, and the result and progress getters only
 * read them afterwards. Thumbnails come either from a cache lookup at once or from a coroutine
 * that may have to make them.
 */
#include "ui/explorer/localfileexplorer.h"

#include "files/filemgr.h"
#include "files/localfilethumbmgr.h"
#include "files/nodequaymovermgrs.h"
#include "files/savedirmgr.h"

namespace {
// An empty FileUri stands both for no default space and for a path the file manager cannot map;
// the caller cannot tell the two apart.
FileUri defaultSpaceUri(const ExplorerServices& services)
{
    const std::optional<SaveDirItem> space = services.saveDirMgr.defaultItem();
    if (!space)
        return FileUri();
    return services.fileMgr.fromPath(space->getPath()).value_or(FileUri());
}
}

LocalFileExplorer::LocalFileExplorer(const ExplorerServices& services)
    : LocalFileExplorer(services, defaultSpaceUri(services))
{
}

LocalFileExplorer::LocalFileExplorer(const ExplorerServices& services, FileUri uri)
    : FileExplorer(std::move(uri))
    , m_services(services)
{
}

std::shared_ptr<LocalFileExplorer> LocalFileExplorer::dirUri(const ExplorerServices& services, FileUri uri)
{
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<LocalFileExplorer>(new LocalFileExplorer(services, std::move(uri)));
}

QCoro::Task<ComExeResult<QString>> LocalFileExplorer::reqFileList()
{
    // Taken before the wait, so the answer stays tied to the request that began it.
    const quint64 ticket = beginListing();
    const ComExeResult<QList<FileItem>> result = co_await m_services.fileMgr.getFileList(currentDir());
    if (!result.isSuccess())
        co_return ComExeResult<QString>::from(result);
    // A success without data is applied as an empty folder; a failure leaves before this and
    // applies nothing.
    applyListing(ticket, result.data().value_or(QList<FileItem>()));
    co_return ComExeResult<QString>::ok(QString());
}

QCoro::Task<ComExeResult<QString>> LocalFileExplorer::newFolder(QString name)
{
    co_return co_await m_services.fileMgr.newFolder(currentDir(), std::move(name));
}

QCoro::Task<ComExeResult<QString>> LocalFileExplorer::rename(FileItem item, QString name)
{
    if (item.isDir)
        co_return co_await m_services.fileMgr.renameFolder(item.uri, std::move(name));
    co_return co_await m_services.fileMgr.renameFile(item.uri, std::move(name));
}

QCoro::Task<ComExeResult<QString>> LocalFileExplorer::deleteFile(FileItem item)
{
    co_return co_await m_services.fileMgr.deleteFileUri(item.uri);
}

QCoro::Task<ComExeResult<QString>> LocalFileExplorer::addFiles(QStringList paths)
{
    co_return co_await m_services.fileMgr.addFileToDisk(std::move(paths), currentDir());
}

void LocalFileExplorer::reqFiles(QList<FileItem> items)
{
    // A new request replaces the paths of the last one.
    m_fetchedPaths.clear();
    for (const FileItem& item : items) {
        if (std::optional<QString> path = toFilepath(item))
            m_fetchedPaths.append(*path);
    }
    // Counts what was asked for, not what resolved: 3 items with one unresolved give a count of 3
    // and 2 paths.
    m_fetchCount = int(items.size());
}

CurReqFilesProgressInfo LocalFileExplorer::getCurReqFilesInfo() const
{
    return CurReqFilesProgressInfo { m_fetchCount, int(m_fetchedPaths.size()), 100, true };
}

NodeQuaymoverMgr& LocalFileExplorer::getTransferMgr()
{
    return m_services.transferMgrs.getMyNodeTransferMgr();
}

std::optional<QString> LocalFileExplorer::toFilepath(const FileItem& item) const
{
    return m_services.fileMgr.toFilepath(item.uri);
}

std::optional<QString> LocalFileExplorer::cachedThumb(const FileUri& uri)
{
    return m_services.localThumbMgr.getThumbFilepathCache(uri);
}

QCoro::Task<std::optional<QString>> LocalFileExplorer::fetchThumb(
    FileUri uri, std::function<bool()> stillWanted)
{
    // An empty function counts as wanted, since calling it would throw std::bad_function_call.
    if (stillWanted && !stillWanted())
        co_return std::nullopt;
    // An image that cannot be decoded keeps its type icon.
    const ComExeResult<std::optional<QString>> made = co_await m_services.localThumbMgr.getThumbFilepath(uri);
    // The outer optional tells whether the result carries data; the inner one is returned as it is
    // and may itself be empty.
    if (!made.isSuccess() || !made.data())
        co_return std::nullopt;
    co_return *made.data();
}
