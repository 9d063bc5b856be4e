#pragma once

#include "ui/explorer/dpfileexplorecontroller.h"
#include "ui/explorer/localfileexplorer.h"

// The explorer of one of this device's storage spaces (my-device page).
class DesktopLocalFileExploreController : public DPFileExploreController
{
    Q_OBJECT

public:
    // rootUri: the folder shown first, e.g. a space's id followed by ":".
    DesktopLocalFileExploreController(
        const ExplorerServices& services, FileUri rootUri, QObject* parent = nullptr);

    LocalFileExplorer& localExplorer() const;

    void onFileItemDoubleTap(int index) override;
    QList<ExplorerMenuEntry> tileMenu(int index) override;
    // Puts the items' files on the system clipboard.
    void onCopyFiles(QList<FileItem> items) override;

    // "用" + the file manager's name + "打开".
    static QString openEntryText();

private:
    QStringList localPaths(const QList<FileItem>& items) const;
};
