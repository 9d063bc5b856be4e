/*
 * Explores a peer's files over an HttpFileExplorer and turns menu choices, taps and double taps
 * into transfers. Downloads all pass through downloadItems, which hands folders to the transfer
 * manager at once and files only after name conflicts are answered; a double tap then waits for
 * the started download and opens the result. The work runs as detached coroutines and callbacks
 * that can outlast the controller, so they hold a QPointer and test it after each wait.
 */
#include "ui/explorer/desktopfileexplorecontroller.h"

#include "core/errorreporter.h"
#include "files/filedownloaditem.h"
#include "files/folderdownloaditem.h"
#include "files/folderuploaditem.h"
#include "files/nodequaymovermgr.h"

#include <QDir>
#include <QFileInfo>

DesktopFileExploreController::DesktopFileExploreController(
    const ExplorerServices& services, TransferNode node, FileUri startUri, QObject* parent)
    : DPFileExploreController(
        services, std::make_shared<HttpFileExplorer>(services, std::move(node), std::move(startUri)), parent)
{
}

HttpFileExplorer& DesktopFileExploreController::httpExplorer() const
{
    // Valid because the constructor always hands the base class an HttpFileExplorer.
    return static_cast<HttpFileExplorer&>(explorer());
}

QList<ExplorerMenuEntry> DesktopFileExploreController::tileMenu(int index)
{
    QList<ExplorerMenuEntry> entries;
    // value() gives a default item when the index is out of range, where at() would assert.
    const FileItem clicked = explorer().fileList().value(index);
    if (!clicked.uri.isValid())
        return entries;
    // The entries capture copies of the items, so a listing that changes while the menu is open
    // does not alter what they act on.
    const QList<FileItem> targets = targetSet(index, false);
    QPointer<DesktopFileExploreController> self(this);
    if (targets.size() == 1) {
        entries.append({ tr("重命名"), [self, clicked] {
                            if (self)
                                self->onRename(clicked);
                        } });
    }
    entries.append({ tr("下载"), [self, targets] {
                        if (self)
                            startDetached(self->downloadItems(targets));
                    } });
    entries.append(deleteEntry(targets));
    return entries;
}

void DesktopFileExploreController::onDownloadTap(int index)
{
    const FileItem item = explorer().fileList().value(index);
    if (item.uri.isValid())
        startDetached(downloadItems({ item }));
}

// The list is taken by value because the coroutine can suspend while the caller's list goes away.
QCoro::Task<QList<std::shared_ptr<FileDownloadItem>>> DesktopFileExploreController::downloadItems(
    QList<FileItem> items)
{
    using Choice = ExplorerViewHost::ConflictAnswer::Choice;
    QPointer<DesktopFileExploreController> self(this);
    NodeQuaymoverMgr& mgr = explorer().getTransferMgr();
    QList<FileItem> folders;
    QList<FileItem> files;
    for (FileItem& item : items)
        (item.isDir ? folders : files).append(std::move(item));
    // Noted before the list is moved from. Folders start before the question about files, so
    // skipping every file does not hold them back.
    const bool anyFolder = !folders.isEmpty();
    if (anyFolder)
        mgr.downloadFolders(std::move(folders));
    QList<std::shared_ptr<FileDownloadItem>> started;
    if (!files.isEmpty()) {
        const QDir target(mgr.defaultFolder());
        QStringList names;
        QSet<QString> taken;
        for (const FileItem& file : files) {
            names.append(file.uri.getFilename());
            // Only names already present in the default folder count as taken.
            if (QFileInfo::exists(target.filePath(names.last())))
                taken.insert(names.last());
        }
        const QList<Choice> choices = co_await askConflicts(names, taken);
        // The controller may have been destroyed while the question was open; no member may be
        // touched before this test.
        if (!self)
            co_return started;
        QList<FileItem> fetching;
        QSet<QString> keepBoth;
        // Answers are matched to files by position, so askConflicts must return one for each name,
        // in order. With Skip for a and KeepBoth for b, only b is fetched, and its uri also goes
        // into keepBoth.
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (choices[i] == Choice::KeepBoth)
                keepBoth.insert(files[i].uri.uri());
            if (choices[i] != Choice::Skip)
                fetching.append(files[i]);
        }
        // With nothing to fetch and no folder started, the message about a started download would
        // be untrue.
        if (fetching.isEmpty() && !anyFolder)
            co_return started;
        started = mgr.downloadFiles(std::move(fetching), std::move(keepBoth));
    }
    onUpdateUi();
    toast(tr("开始下载"));
    co_return started;
}

void DesktopFileExploreController::onFileItemDoubleTap(int index)
{
    const FileItem item = explorer().fileList().value(index);
    if (item.isDir || !item.uri.isValid()) {
        DPFileExploreController::onFileItemDoubleTap(index);
        return;
    }
    startDetached(downloadAndOpen(item));
}

QCoro::Task<> DesktopFileExploreController::downloadAndOpen(FileItem item)
{
    QPointer<DesktopFileExploreController> self(this);
    // Named: gcc 12 mishandles a temporary list inside a co_await.
    QList<FileItem> items { std::move(item) };
    const QList<std::shared_ptr<FileDownloadItem>> started = co_await downloadItems(std::move(items));
    if (!self)
        co_return;
    // A skipped file yields an empty list, so nothing is opened.
    for (const std::shared_ptr<FileDownloadItem>& download : started)
        openWhenDownloaded(download);
}

void DesktopFileExploreController::openWhenDownloaded(const std::shared_ptr<FileDownloadItem>& item)
{
    QuaymoverItem* raw = item.get();
    // The handler has to disconnect itself, but its connection exists only once connect returns;
    // the shared holder is filled in afterwards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto onChange = [this, raw, connection] {
        if (!isFinalState(raw->state()))
            return;
        // Disconnecting first makes the file open, or the failure show, once, even if the item
        // reports further changes.
        disconnect(*connection);
        if (raw->state() == QuaymoverState::QS_DOWNLOADED)
            desktop().openFile(raw->localPath());
        else
            toast(tr("下载失败"));
    };
    *connection = connect(raw, &QuaymoverItem::changed, this, onChange);
    // A download that failed at once has ended already.
    onChange();
}

void DesktopFileExploreController::sendFolders(QStringList folders)
{
    const QString target = explorer().currentDir().uri();
    const auto items = explorer().getTransferMgr().uploadFolders(std::move(folders), target);
    QPointer<DesktopFileExploreController> self(this);
    for (const auto& item : items) {
        // The handler holds a raw pointer because a shared one, stored in the item's own
        // connection, would keep the item alive. The listing is refreshed only if the user is
        // still in the folder the upload went to.
        connect(item.get(), &QuaymoverItem::changed, this, [self, raw = item.get(), target] {
            if (self && isFinalState(raw->state()) && self->explorer().currentDir().uri() == target)
                startDetached(self->refreshList());
        });
    }
    toast(tr("开始上传，可在传输列表中查看"));
}
