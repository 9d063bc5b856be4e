#pragma once

#include "files/fileitem.h"
#include "files/nodequaymovermgrs.h"
#include "server/transfernode.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <memory>

class FileCopyItem;
class FileDownloadItem;
class FileUploadItem;
class FolderDownloadItem;
class FolderTransferItem;
class FolderUploadItem;
class QuaymoverItem;

// The transfers with one node: the downloads from it, the uploads to it and
// the files it sent here are listed; local copies are only handed to the
// caller, who watches their state.
class NodeQuaymoverMgr
{
public:
    NodeQuaymoverMgr(NodeQuaymoverMgrs& mgrs, TransferNode node);

    const TransferNode& transferNode() const { return m_transferNode; }
    void setTransferNode(TransferNode node) { m_transferNode = std::move(node); }
    const NodeQuaymoverMgrs::Services& services() const { return m_mgrs.services(); }
    NodeQuaymoverMgrs& mgrs() const { return m_mgrs; }

    // Listed items, in the order added: the last kMaxListedItems, past
    // which the oldest finished ones are unlisted.
    const QList<std::shared_ptr<QuaymoverItem>>& items() const { return m_items; }
    void addItem(std::shared_ptr<QuaymoverItem> item);
    // Items ever listed, those unlisted since included.
    qint64 addedCount() const { return m_addedCount; }
    static constexpr qsizetype kMaxListedItems = 1000;

    // The default space's folder, made again when the user deleted it; ""
    // when there is none or it cannot be made.
    QString defaultFolder() const;
    // Downloads into the default space, all at once, without waiting; the
    // items, listed and started. A local file of the same name is replaced,
    // except for the items whose uri text is in keepBoth: they take the
    // first free name.
    QList<std::shared_ptr<FileDownloadItem>> downloadFiles(QList<FileItem> items, QSet<QString> keepBoth = {});
    // Listed but not started: the caller starts them one after another.
    // An empty folder means the default space's.
    QList<std::shared_ptr<FileDownloadItem>> getDownloadItems(QList<FileItem> items, QString folder);
    // Listed and started one after another in the background. A file of the
    // same name on the peer is replaced, except for the paths in keepBoth:
    // they take the first free name there.
    QList<std::shared_ptr<FileUploadItem>> getAndUploadFiles(
        QStringList paths, QString folderUri, QSet<QString> keepBoth = {});
    QList<std::shared_ptr<FileCopyItem>> getAndCopyItems(QStringList paths, QString folderUri);
    // Whole folders of the peer into new folders of the default space,
    // listed and started at once.
    QList<std::shared_ptr<FolderDownloadItem>> downloadFolders(QList<FileItem> folders);
    // Local folders into the peer's folder, listed (unlike single uploads:
    // a folder takes long enough to be watched) and sent one after another.
    QList<std::shared_ptr<FolderUploadItem>> uploadFolders(QStringList paths, QString folderUri);
    // A failed or cancelled item again, in the background; a download goes
    // on from what its last run kept.
    void retry(std::shared_ptr<QuaymoverItem> item);
    // Unlists an item, cancelling it first when it runs, and deletes what a
    // broken run kept (a download's part file); the transferred file stays.
    void removeItem(const std::shared_ptr<QuaymoverItem>& item);
    // A finished item only: deletes its local file and unlists it.
    void deleteFileItem(const std::shared_ptr<QuaymoverItem>& item);

    // Expires with the manager: an item whose transfer ends later (while
    // the application is torn down) then reaches nothing of it.
    std::weak_ptr<const void> lifeToken() const { return m_life; }

private:
    std::shared_ptr<FileDownloadItem> makeDownloadItem(FileItem remote, QString folder);
    // Items made from local paths, started one after another.
    template <typename Item>
    QList<std::shared_ptr<Item>> startInTurn(QStringList paths, const QString& folderUri);

    NodeQuaymoverMgrs& m_mgrs;
    TransferNode m_transferNode;
    QList<std::shared_ptr<QuaymoverItem>> m_items;
    qint64 m_addedCount = 0;
    std::shared_ptr<const int> m_life = std::make_shared<const int>(0);
};
