#pragma once

#include "ui/explorer/explorerservices.h"
#include "ui/explorer/fileexplorer.h"

// A storage space of this device, through FileMgr.
class LocalFileExplorer : public FileExplorer
{
public:
    // Starts in the default space's folder.
    explicit LocalFileExplorer(const ExplorerServices& services);
    // Starts in the folder uri (a space's root is its id followed by ":").
    static std::shared_ptr<LocalFileExplorer> dirUri(const ExplorerServices& services, FileUri uri);

    bool isRemote() const override { return false; }

    QCoro::Task<ComExeResult<QString>> reqFileList() override;
    QCoro::Task<ComExeResult<QString>> newFolder(QString name) override;
    QCoro::Task<ComExeResult<QString>> rename(FileItem item, QString name) override;
    QCoro::Task<ComExeResult<QString>> deleteFile(FileItem item) override;
    QCoro::Task<ComExeResult<QString>> addFiles(QStringList paths) override;

    // Only resolves the paths: done at once.
    void reqFiles(QList<FileItem> items) override;
    QStringList getReqFilesResult() const override { return m_fetchedPaths; }
    CurReqFilesProgressInfo getCurReqFilesInfo() const override;

    NodeQuaymoverMgr& getTransferMgr() override;

    // The item's local path; none when it does not resolve.
    std::optional<QString> toFilepath(const FileItem& item) const;

    std::optional<QString> cachedThumb(const FileUri& uri) override;
    QCoro::Task<std::optional<QString>> fetchThumb(FileUri uri, std::function<bool()> stillWanted) override;

private:
    LocalFileExplorer(const ExplorerServices& services, FileUri uri);

    ExplorerServices m_services;
    QStringList m_fetchedPaths;
    int m_fetchCount = 0;
};
