#pragma once

#include "core/comexeresult.h"
#include "files/fileitem.h"
#include "ui/explorer/curreqfilesprogressinfo.h"
#include "ui/explorer/diritem.h"
#include "ui/explorer/thumbsource.h"

#include <QList>
#include <QStringList>

#include <qcoro/qcorotask.h>

class NodeQuaymoverMgr;

// One folder of one storage space, as an explorer shows it: this device's
// (LocalFileExplorer) or a peer's (HttpFileExplorer). Held by a shared
// pointer: a running operation keeps its explorer alive.
class FileExplorer : public ThumbSource
{
public:
    explicit FileExplorer(FileUri currentDir);

    virtual bool isRemote() const = 0;

    const QList<FileItem>& fileList() const { return m_fileList; }
    const FileUri& currentDir() const { return m_currentDir; }
    void setCurrentDir(FileUri uri) { m_currentDir = std::move(uri); }

    // Success replaces the file list; a failure leaves the old one, and so
    // does a listing that ends after a later one has been applied.
    virtual QCoro::Task<ComExeResult<QString>> reqFileList() = 0;
    virtual QCoro::Task<ComExeResult<QString>> newFolder(QString name) = 0;
    // A folder or a file; an existing entry of that name is never replaced.
    virtual QCoro::Task<ComExeResult<QString>> rename(FileItem item, QString name) = 0;
    // Each in order, the others still when one fails; the first failure.
    QCoro::Task<ComExeResult<QString>> deleteFiles(QList<FileItem> items);
    virtual QCoro::Task<ComExeResult<QString>> deleteFile(FileItem item) = 0;
    virtual QCoro::Task<ComExeResult<QString>> addFiles(QStringList paths) = 0;

    // Makes the items' files available here; progress is polled.
    virtual void reqFiles(QList<FileItem> items) = 0;
    virtual QStringList getReqFilesResult() const = 0;
    virtual CurReqFilesProgressInfo getCurReqFilesInfo() const = 0;
    virtual void cancelReqFiles() { }

    // Whether the last listing failed without any answer from the device:
    // it is offline. Never for this device's own spaces.
    virtual bool lastListingUnanswered() const { return false; }

    // Where this explorer's uploads are listed.
    virtual NodeQuaymoverMgr& getTransferMgr() = 0;
    virtual void dispose() { }

    // The path bar: the root first, the current folder last; empty at a root.
    QList<DirItem> getDirItemList() const;
    bool isCurRootDir() const { return m_currentDir.isRootDir(); }
    // The parent folder; a root is its own.
    FileUri getPreDir() const { return m_currentDir.getParent(); }

    // The order tiles are shown in, whatever order the listing came in.
    static QList<FileItem> sortedForDisplay(QList<FileItem> list);

protected:
    // Listings may overlap: each takes a ticket when it starts, and one that
    // ends after a later one was applied would show an older folder.
    quint64 beginListing() { return ++m_listingsStarted; }
    void applyListing(quint64 ticket, QList<FileItem> list);

private:
    QList<FileItem> m_fileList;
    quint64 m_listingsStarted = 0;
    quint64 m_listingApplied = 0;
    FileUri m_currentDir;
};
