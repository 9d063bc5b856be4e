#pragma once

#include "server/transfernode.h"
#include "ui/explorer/dpfileexplorecontroller.h"
#include "ui/explorer/httpfileexplorer.h"

class FileDownloadItem;

// The explorer of a peer's storage space (node page).
class DesktopFileExploreController : public DPFileExploreController
{
    Q_OBJECT

public:
    // startUri: the folder shown first, e.g. the space's id followed by ":".
    DesktopFileExploreController(
        const ExplorerServices& services, TransferNode node, FileUri startUri, QObject* parent = nullptr);

    HttpFileExplorer& httpExplorer() const;

    QList<ExplorerMenuEntry> tileMenu(int index) override;
    bool hasDownloadButton() const override { return true; }
    // Downloads the file, or the folder with everything in it, into the
    // default space.
    void onDownloadTap(int index) override;
    // Files and folders into the default space: a folder under a free name,
    // a file after asking when the space holds its name already. The file
    // downloads started.
    QCoro::Task<QList<std::shared_ptr<FileDownloadItem>>> downloadItems(QList<FileItem> items);
    // A file is downloaded into the default space, then opened in its
    // program.
    void onFileItemDoubleTap(int index) override;

protected:
    bool acceptsFolders() const override { return true; }
    // Downloads the file (asking first where its name is taken), then
    // opens it.
    QCoro::Task<> downloadAndOpen(FileItem item);
    // Opens the file once it is downloaded; says so when it fails.
    void openWhenDownloaded(const std::shared_ptr<FileDownloadItem>& item);
    // Each folder with its tree into the current folder, shown in the
    // transfer list; the listing is refreshed as each one ends.
    void sendFolders(QStringList folders) override;
};
