#pragma once

#include "server/transfernode.h"
#include "ui/explorer/explorerservices.h"
#include "ui/explorer/fileexplorer.h"

#include <QCoreApplication>

#include <memory>

class FileDownloadItem;
class HttpFileThumbMgr;

// A storage space of a peer, through the node client. Its thumbnails come
// from a manager of its own, disposed with the explorer.
class HttpFileExplorer : public FileExplorer
{
    Q_DECLARE_TR_FUNCTIONS(HttpFileExplorer)

public:
    HttpFileExplorer(const ExplorerServices& services, TransferNode node, FileUri currentDir);
    ~HttpFileExplorer() override;

    bool isRemote() const override { return true; }
    const TransferNode& transferNode() const { return m_node; }

    QCoro::Task<ComExeResult<QString>> reqFileList() override;
    QCoro::Task<ComExeResult<QString>> newFolder(QString name) override;
    // A peer without the route for files says so in the failure's message.
    QCoro::Task<ComExeResult<QString>> rename(FileItem item, QString name) override;
    QCoro::Task<ComExeResult<QString>> deleteFile(FileItem item) override;
    // Uploads each in order; single failures show in the next listing.
    QCoro::Task<ComExeResult<QString>> addFiles(QStringList paths) override;

    // Downloads into the cache folder, one after another.
    void reqFiles(QList<FileItem> items) override;
    QStringList getReqFilesResult() const override;
    CurReqFilesProgressInfo getCurReqFilesInfo() const override;
    // Ends the running download; the next ones never start.
    void cancelReqFiles() override;
    bool isCancelled() const { return m_fetch && m_fetch->cancelled; }

    bool lastListingUnanswered() const override { return m_listingUnanswered; }

    // The peer's transfer manager.
    NodeQuaymoverMgr& getTransferMgr() override;
    void dispose() override;

    // Made on first use.
    HttpFileThumbMgr& httpFileThumbMgr();
    std::optional<QString> cachedThumb(const FileUri& uri) override;
    QCoro::Task<std::optional<QString>> fetchThumb(FileUri uri, std::function<bool()> stillWanted) override;

private:
    // One fetch's items and its flag, shared with the loop that starts them:
    // a later fetch must not revive a cancelled one.
    struct Fetch
    {
        QList<std::shared_ptr<FileDownloadItem>> items;
        bool cancelled = false;
    };
    static QCoro::Task<> downloadInTurn(std::shared_ptr<Fetch> fetch);

    ExplorerServices m_services;
    TransferNode m_node;
    std::shared_ptr<Fetch> m_fetch;
    std::unique_ptr<HttpFileThumbMgr> m_thumbMgr;
    bool m_listingUnanswered = false;
};
