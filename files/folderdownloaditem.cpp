/*
 * Downloads a whole folder of the peer into a new local folder. The run lists the complete remote
 * tree first, then makes the top folder, the subfolders and finally the files through the base's
 * moveFiles. Small files are fetched in one go; larger ones go through a kept part, m_inFlight,
 * which is saved with the resume data so that a later run can continue it. One part is held at a
 * time.
 */
#include "files/folderdownloaditem.h"

#include "core/beneathroot.h"
#include "core/logutils.h"
#include "files/filemgr.h"
#include "files/filetransferclient.h"
#include "files/fileutils.h"
#include "files/nodequaymovermgr.h"

#include <QDir>

FolderDownloadItem::FolderDownloadItem(
    NodeQuaymoverMgr& owner, qint64 createTime, FileItem remote, QString targetFolder)
    : FolderTransferItem(owner, createTime, QuaymoverState::QS_DOWNLOADING, QuaymoverState::QS_DOWNLOADED)
    , m_remote(std::move(remote))
    , m_targetFolder(std::move(targetFolder))
{
}

std::optional<QString> FolderDownloadItem::acceptedName(const FileUri& dir, const FileItem& entry)
{
    // The name becomes part of a local path, so it must be valid by itself and lead back to
    // exactly the uri the peer sent.
    const QString name = entry.uri.getFilename();
    // "a/b" or "a\b" would come back as "b" and a uri that is not a child.
    if (!FileMgr::isValidName(name) || entry.uri != dir.child(name))
        return std::nullopt;
    return name;
}

QCoro::Task<std::optional<FolderTree>> FolderDownloadItem::listRemote()
{
    FolderTree tree;
    // Folders wait in a queue as name lists relative to the top; the empty list is the top itself.
    // Taking from the front puts each parent into tree.folders before its children, which run
    // relies on when it makes them in order.
    QList<QStringList> pending { QStringList() };
    while (!pending.isEmpty()) {
        const QStringList dir = pending.takeFirst();
        // Checked before each request, so the depth limit also ends the walk when a peer keeps
        // reporting folders within folders.
        if (dir.size() > FolderTree::kMaxDepth || tree.full()) {
            LogUtils::e(QStringLiteral("start  下载失败: the folder is too deep or too large"));
            co_return std::nullopt;
        }
        FileUri uri = m_remote.uri;
        for (const QString& part : dir)
            uri = uri.child(part);
        ComExeResult<QList<FileItem>> listed
            = co_await owner().services().client.getFileList(owner().transferNode(), uri);
        if (cancelled() || !listed.isSuccess())
            co_return std::nullopt;
        for (const FileItem& entry : *listed.data()) {
            const std::optional<QString> name = acceptedName(uri, entry);
            if (!name) {
                LogUtils::e(QStringLiteral("start  下载失败: refused name ") + entry.uri.uri());
                // One refused name ends the whole download, rather than leaving out an entry
                // silently.
                co_return std::nullopt;
            }
            QStringList parts = dir;
            parts.append(*name);
            if (entry.isDir) {
                tree.folders.append(parts);
                pending.append(std::move(parts));
            } else {
                // A negative size from the peer is taken as 0.
                tree.files.append(FolderTree::File { std::move(parts), std::max<qint64>(entry.fileSize, 0) });
            }
        }
    }
    co_return tree;
}

bool FolderDownloadItem::makeTopFolder()
{
    // A path that is already set means an earlier run made the folder. It is used again if it
    // still exists, but not made anew under that name.
    if (!localPath().isEmpty())
        return FileUtils::isDirExistSync(localPath());
    const QString name = m_remote.uri.getFilename();
    if (!FileMgr::isValidName(name) || !QDir::isAbsolutePath(m_targetFolder))
        return false;
    const BeneathRoot parent(m_targetFolder);
    if (!parent.isOpen())
        return false;
    const QString free = FileUtils::freeName(
        name, [&](const QString& candidate) { return parent.root().entryStat(candidate).has_value(); });
    // An existing folder is an error here too, so a name taken since the check above is not
    // adopted.
    if (parent.root().makeDir(free) != 0)
        return false;
    // Set only once the folder exists: after a failure the next run chooses a name again.
    setLocalPath(QDir::toNativeSeparators(QDir(m_targetFolder).filePath(free)));
    return true;
}

void FolderDownloadItem::removeLeftovers()
{
    if (m_inFlight)
        m_inFlight->discard();
    m_inFlight.reset();
}

void FolderDownloadItem::describeForResume(TransferHistory::Entry& entry) const
{
    entry.source = m_remote.uri.uri();
    entry.target = m_targetFolder;
    entry.size = m_remote.fileSize;
    // Without a part in progress the entry describes just the folder, and a resumed run starts
    // with no kept bytes.
    if (m_inFlight)
        m_inFlight->describe(entry);
}

void FolderDownloadItem::restore(const TransferHistory::Entry& entry)
{
    FolderTransferItem::restore(entry);
    m_inFlight = VerifiedDownload::resumed(entry);
}

bool FolderDownloadItem::alreadyThere(const FolderTree::File& file) const
{
    // Compares type and size without reading content. If the top folder cannot be opened, the file
    // counts as not there.
    const BeneathRoot top(localPath());
    const std::optional<FsStat> existing = top.isOpen() ? top.stat(file.parts) : std::nullopt;
    return existing && existing->type == FsStat::Type::File && existing->size == file.size;
}

QCoro::Task<HttpResult<QString>> FolderDownloadItem::fetch(
    FileUri uri, qint64 size, QString path, ProgressCallback onReceive)
{
    // Small files cost less to fetch again than to check against the
    // peer's hash and keep on record.
    constexpr qint64 kKeptFromBytes = 4 << 20;
    // The limit is 4194304 bytes: a file one byte smaller is fetched directly, one of exactly that
    // size goes through the kept part.
    if (size < kKeptFromBytes)
        co_return co_await owner().services().client.downloadUri(owner().transferNode(), std::move(uri), size,
            std::move(path), cancelToken(), std::move(onReceive));
    // A part of another file (the tree changed meanwhile) is of no use.
    if (m_inFlight && m_inFlight->targetPath() != path)
        removeLeftovers();
    if (!m_inFlight) {
        m_inFlight.emplace(path);
        // From here on describeForResume includes the part, so the saved record has to follow.
        Q_EMIT resumeDataChanged();
    }
    VerifiedDownload::VersionNote onVersion = [this](bool startedOver) {
        if (startedOver)
            setStartedOver();
        else
            Q_EMIT resumeDataChanged();
    };
    const HttpResult<QString> result
        = co_await m_inFlight->run(owner().services().client, owner().transferNode(), std::move(uri), size,
            cancelToken(), std::move(onReceive), std::move(onVersion));
    // After a failure the part stays in m_inFlight, and the next fetch for the same path continues
    // it.
    if (result.isSuccessful()) {
        m_inFlight.reset();
        Q_EMIT resumeDataChanged();
    }
    co_return result;
}

QCoro::Task<bool> FolderDownloadItem::run()
{
    const std::optional<FolderTree> tree = co_await listRemote();
    // listRemote also returns nothing when cancelled; testing this first keeps a cancel from being
    // logged as a failure.
    if (cancelled())
        co_return false;
    if (!tree || !makeTopFolder()) {
        LogUtils::e(QStringLiteral("start  下载失败"));
        co_return false;
    }
    const BeneathRoot top(localPath());
    if (!top.isOpen())
        co_return false;
    for (const QStringList& parts : tree->folders) {
        // The list is never empty, as listRemote appends a name to each. For "a/b" the parent is
        // "a"; for "a" it is the top folder.
        const std::optional<DirHandle> parent = top.openDir(parts.first(parts.size() - 1));
        const int error = parent ? parent->makeDir(parts.last()) : ENOENT;
        // A resumed run finds its folders already made, so EEXIST is fine. Other errors are only
        // logged here; files meant for such a folder fail later, when it cannot be opened.
        if (error != 0 && error != EEXIST)
            LogUtils::e(QStringLiteral("start  下载失败: cannot make ") + parts.join(QLatin1Char('/')));
    }
    const QString topPath = QDir::fromNativeSeparators(localPath());
    // Holds top by reference, which works because this coroutine awaits moveFiles below and keeps
    // top alive until it is done.
    MoveFile fetchFile = [this, &top, topPath](const FolderTree::File& file,
                             ProgressCallback onReceive) -> QCoro::Task<HttpResult<QString>> {
        // The file's folder must be a real folder beneath the new one (not a
        // link someone put there meanwhile), or nothing is written.
        const QStringList folderParts = file.parts.first(file.parts.size() - 1);
        const std::optional<FsStat> existing = top.stat(file.parts);
        if (!top.openDir(folderParts) || (existing && existing->type != FsStat::Type::File))
            co_return HttpResult<QString> { -1, QString(), QStringLiteral("下载失败"), std::nullopt };
        FileUri uri = m_remote.uri;
        for (const QString& part : file.parts)
            uri = uri.child(part);
        // With the top folder "/dl/Trip", the parts "a" and "b.txt" give "/dl/Trip/a/b.txt". The
        // same parts must always give the same text, since fetch compares it with the kept part's
        // target.
        co_return co_await this->fetch(std::move(uri), file.size,
            topPath + QLatin1Char('/') + file.parts.join(QLatin1Char('/')), std::move(onReceive));
    };
    const bool ok = co_await moveFiles(*tree, std::move(fetchFile));
    if (ok)
        LogUtils::d(QStringLiteral("下载成功"));
    else
        LogUtils::e(QStringLiteral("start  下载失败"));
    co_return ok;
}
