#include "ui/explorer/desktopfileexplorecontroller.h"

#include "core/errorreporter.h"
#include "files/filedownloaditem.h"
#include "files/folderdownloaditem.h"
#include "files/folderuploaditem.h"
#include "files/nodequaymovermgr.h"

DesktopFileExploreController::DesktopFileExploreController(
    const ExplorerServices& services, TransferNode node, FileUri startUri, QObject* parent)
    : DPFileExploreController(
        services, std::make_shared<HttpFileExplorer>(services, std::move(node), std::move(startUri)), parent)
{
}

HttpFileExplorer& DesktopFileExploreController::httpExplorer() const
{
    return static_cast<HttpFileExplorer&>(explorer());
}

QList<ExplorerMenuEntry> DesktopFileExploreController::tileMenu(int index)
{
    QList<ExplorerMenuEntry> entries;
    const FileItem clicked = explorer().fileList().value(index);
    if (!clicked.uri.isValid())
        return entries;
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
                            self->download(targets);
                    } });
    entries.append(deleteEntry(targets));
    return entries;
}

void DesktopFileExploreController::onDownloadTap(int index)
{
    const FileItem item = explorer().fileList().value(index);
    if (item.uri.isValid())
        download({ item });
}

QList<std::shared_ptr<FileDownloadItem>> DesktopFileExploreController::download(QList<FileItem> items)
{
    QList<FileItem> files;
    QList<FileItem> folders;
    for (FileItem& item : items)
        (item.isDir ? folders : files).append(std::move(item));
    NodeQuaymoverMgr& transfers = explorer().getTransferMgr();
    if (!folders.isEmpty())
        transfers.downloadFolders(std::move(folders));
    QList<std::shared_ptr<FileDownloadItem>> started;
    if (!files.isEmpty())
        started = transfers.downloadFiles(std::move(files));
    onUpdateUi();
    toast(tr("开始下载"));
    return started;
}

void DesktopFileExploreController::onFileItemDoubleTap(int index)
{
    const FileItem item = explorer().fileList().value(index);
    if (item.isDir || !item.uri.isValid()) {
        DPFileExploreController::onFileItemDoubleTap(index);
        return;
    }
    for (const std::shared_ptr<FileDownloadItem>& started : download({ item }))
        openWhenDownloaded(started);
}

void DesktopFileExploreController::openWhenDownloaded(const std::shared_ptr<FileDownloadItem>& item)
{
    QuaymoverItem* raw = item.get();
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto onChange = [this, raw, connection] {
        if (!isFinalState(raw->state()))
            return;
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
        connect(item.get(), &QuaymoverItem::changed, this, [self, raw = item.get(), target] {
            if (self && isFinalState(raw->state()) && self->explorer().currentDir().uri() == target)
                startDetached(self->refreshList());
        });
    }
    toast(tr("开始上传，可在传输列表中查看"));
}
