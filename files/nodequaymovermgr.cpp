/*
 * Builds, starts and lists the transfers with one peer. Downloads each run in a detached coroutine
 * of their own, while a batch of uploads or copies shares one that takes them in turn. addItem()
 * lists an item and has NodeQuaymoverMgrs watch it for the history, but announces nothing: the
 * methods that list a batch call notifyListChange() once at its end. Removal goes the other way,
 * through forget(), so that the record leaves together with the list entry.
 */
#include "files/nodequaymovermgr.h"

#include "core/errorreporter.h"
#include "core/logutils.h"
#include "files/filecopyitem.h"
#include "files/filedownloaditem.h"
#include "files/fileuploaditem.h"
#include "files/folderdownloaditem.h"
#include "files/folderuploaditem.h"
#include "files/fileutils.h"
#include "files/savedirmgr.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Runs items one after another; the list keeps them alive meanwhile.
template <typename Item> QCoro::Task<> runInTurn(QList<std::shared_ptr<Item>> items)
{
    // The next item starts only when start() of the one before has finished, so at most one of the
    // batch is moving.
    for (const auto& item : items)
        co_await item->start();
}

// The pointer is taken by value: it lives in the coroutine's frame, so the item survives being
// unlisted while it runs.
QCoro::Task<> startOne(std::shared_ptr<QuaymoverItem> item)
{
    co_await item->start();
}
}

NodeQuaymoverMgr::NodeQuaymoverMgr(NodeQuaymoverMgrs& mgrs, TransferNode node)
    : m_mgrs(mgrs)
    , m_transferNode(std::move(node))
{
}

void NodeQuaymoverMgr::addItem(std::shared_ptr<QuaymoverItem> item)
{
    m_mgrs.watch(item);
    m_items.append(std::move(item));
    ++m_addedCount;
    // A node that receives files for weeks would otherwise keep an item for
    // every one of them; the oldest finished ones go first.
    for (qsizetype i = 0; m_items.size() > kMaxListedItems && i < m_items.size();) {
        // Unfinished items are stepped over, so the list stays above the limit while too few have
        // ended. With 1001 items of which the first still runs and the second has ended, the
        // second goes. forget() is not called here, so the history keeps the record.
        if (isFinalState(m_items[i]->state()))
            m_items.removeAt(i);
        else
            ++i;
    }
}

QString NodeQuaymoverMgr::defaultFolder() const
{
    // Callers get the folder once per batch and give the same one to every item.
    const std::optional<SaveDirItem> space = services().saveDirMgr.defaultItem();
    if (!space)
        return QString();
    // The user may have deleted it: made again, so that a download never
    // lands wherever the process happens to run.
    const QString folder = space->getPath();
    if (!FileUtils::isDirExistSync(folder) && !QDir().mkpath(folder)) {
        LogUtils::e(QStringLiteral("cannot create ") + folder);
        return QString();
    }
    return folder;
}

std::shared_ptr<FileDownloadItem> NodeQuaymoverMgr::makeDownloadItem(FileItem remote, QString folder)
{
    auto item = std::make_shared<FileDownloadItem>(
        *this, services().clock.nowMs(), std::move(remote), std::move(folder));
    addItem(item);
    return item;
}

QList<std::shared_ptr<FileDownloadItem>> NodeQuaymoverMgr::downloadFiles(
    QList<FileItem> items, QSet<QString> keepBoth)
{
    const QString folder = defaultFolder();
    QList<std::shared_ptr<FileDownloadItem>> started;
    for (FileItem& remote : items) {
        // Looked up before the move in the next line, which may leave remote without its uri.
        const bool keep = keepBoth.contains(remote.uri.uri());
        started.append(makeDownloadItem(std::move(remote), folder));
        // Set before the start below, since the coroutine may run at once.
        started.last()->setReplaceExisting(!keep);
        startDetached(startOne(started.last()));
    }
    m_mgrs.notifyListChange();
    return started;
}

QList<std::shared_ptr<FileDownloadItem>> NodeQuaymoverMgr::getDownloadItems(
    QList<FileItem> items, QString folder)
{
    if (folder.isEmpty())
        folder = defaultFolder();
    QList<std::shared_ptr<FileDownloadItem>> made;
    for (FileItem& remote : items)
        made.append(makeDownloadItem(std::move(remote), folder));
    m_mgrs.notifyListChange();
    return made;
}

// Neither lists the items nor announces them: getAndCopyItems() leaves it at that, uploadFolders()
// adds both.
template <typename Item>
QList<std::shared_ptr<Item>> NodeQuaymoverMgr::startInTurn(QStringList paths, const QString& folderUri)
{
    QList<std::shared_ptr<Item>> made;
    for (QString& path : paths)
        made.append(std::make_shared<Item>(*this, services().clock.nowMs(), std::move(path), folderUri));
    startDetached(runInTurn(made));
    return made;
}

QList<std::shared_ptr<FileUploadItem>> NodeQuaymoverMgr::getAndUploadFiles(
    QStringList paths, QString folderUri, QSet<QString> keepBoth)
{
    QList<std::shared_ptr<FileUploadItem>> made;
    for (QString& path : paths) {
        // The path is copied, not moved, because the keepBoth lookup in the next line still needs
        // it.
        auto item = std::make_shared<FileUploadItem>(*this, services().clock.nowMs(), path, folderUri);
        item->setReplaceExisting(!keepBoth.contains(path));
        addItem(item);
        made.append(std::move(item));
    }
    // Started only after the whole batch is listed, so each item is watched before it first moves.
    startDetached(runInTurn(made));
    m_mgrs.notifyListChange();
    return made;
}

QList<std::shared_ptr<FileCopyItem>> NodeQuaymoverMgr::getAndCopyItems(QStringList paths, QString folderUri)
{
    return startInTurn<FileCopyItem>(std::move(paths), folderUri);
}

QList<std::shared_ptr<FolderDownloadItem>> NodeQuaymoverMgr::downloadFolders(QList<FileItem> folders)
{
    const QString target = defaultFolder();
    QList<std::shared_ptr<FolderDownloadItem>> made;
    for (FileItem& remote : folders) {
        auto item = std::make_shared<FolderDownloadItem>(
            *this, services().clock.nowMs(), std::move(remote), target);
        addItem(item);
        made.append(item);
        // Runs on its own; the list and the task keep the item.
        startDetached(startOne(item));
    }
    m_mgrs.notifyListChange();
    return made;
}

QList<std::shared_ptr<FolderUploadItem>> NodeQuaymoverMgr::uploadFolders(QStringList paths, QString folderUri)
{
    // The first folder may already have run up to its first wait when it is listed below. watch()
    // copes with that, as it takes the item's state at that moment as its starting point.
    auto made = startInTurn<FolderUploadItem>(std::move(paths), folderUri);
    for (const auto& item : made)
        addItem(item);
    m_mgrs.notifyListChange();
    return made;
}

void NodeQuaymoverMgr::retry(std::shared_ptr<QuaymoverItem> item)
{
    // prepareRetry() decides whether the item can run again; when it refuses, nothing is started.
    if (item && item->prepareRetry())
        startDetached(startOne(std::move(item)));
}

void NodeQuaymoverMgr::removeItem(const std::shared_ptr<QuaymoverItem>& item)
{
    if (!item)
        return;
    // Cancelled first, so that the leftovers are not deleted under a run that goes on. Should the
    // cancelling cause one more record, forget() comes later and takes it out again.
    item->cancel();
    item->removeLeftovers();
    m_mgrs.forget(*item);
    // An item that was not listed, or was unlisted before, causes no signal.
    if (m_items.removeOne(item))
        m_mgrs.notifyListChange();
}

void NodeQuaymoverMgr::deleteFileItem(const std::shared_ptr<QuaymoverItem>& item)
{
    // An unfinished item is left alone, as nothing here would stop its run.
    if (!item || !isFinalState(item->state()))
        return;
    // Only the transferred copy is offered for deletion; a failure to
    // remove it does not keep the entry.
    if (!item->localPath().isEmpty() && QFileInfo(item->localPath()).isFile())
        QFile::remove(item->localPath());
    item->removeLeftovers();
    m_mgrs.forget(*item);
    if (m_items.removeOne(item))
        m_mgrs.notifyListChange();
}
