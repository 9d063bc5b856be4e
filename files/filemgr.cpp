/*
 * Carries out file operations inside the save folders. resolve() turns a uri into an open root,
 * the name parts below it and the entry's status; the operations then work from that root and
 * those parts, while the path text serves callers and log lines. Two gates on top of it demand a
 * folder, one for listing and one for changes, each with its own errors. Copying, deleting and
 * listing a larger folder run on a worker while the coroutine waits, and failures come back as
 * results.
 */
#include "files/filemgr.h"

#include "core/errorreporter.h"
#include "core/logutils.h"
#include "core/partfile.h"
#include "core/pathcontainment.h"
#include "files/fileerrors.h"
#include "files/fileitemjsonwriter.h"
#include "files/filepathutils.h"
#include "files/fileutils.h"
#include "files/folderscanner.h"
#include "files/savedirmgr.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <cstring>

namespace {
// The data of a success that has nothing to report.
const QString kOk = QString();

// A folder whose entry table is this small (a few hundred names on common
// file systems) is listed on the loop: handing it to a worker and back costs
// more than reading it.
constexpr qint64 kListOnLoopBytes = 16 * 1024;

// Runs a listing job on a worker, or at once for a small folder.
template <typename Job> QCoro::Task<std::invoke_result_t<Job>> runListing(Job job, bool small)
{
    // The job runs right here on the calling thread, so it has to be short.
    if (small)
        co_return job();
    // A named future: gcc 12 destroys temporaries inside a co_await
    // expression twice.
    QFuture<std::invoke_result_t<Job>> future = QtConcurrent::run(std::move(job));
    co_return co_await future;
}

struct ScannedItems
{
    // Tells an empty folder from one that could not be read: both leave the lists empty.
    bool opened = false;
    QList<FileItem> dirs;
    QList<FileItem> files;
};

// strerror answers in the encoding of the locale, not necessarily in UTF-8.
QString errorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// {a, b} gives {a}, and {a} gives the empty list, which is the root itself. Callers turn an empty
// list away first, as the root has no parent here.
QStringList parentOf(const QStringList& parts)
{
    return parts.mid(0, parts.size() - 1);
}
}

FileMgr::FileMgr(SaveDirMgr& saveDirMgr)
    : m_saveDirMgr(saveDirMgr)
{
}

// Backslashes are turned first, so that a doubled backslash is folded into one slash as well.
QString FileMgr::canonicalizeUri(const QString& text)
{
    return QString(text)
        .replace(QLatin1Char('\\'), QLatin1Char('/'))
        .replace(QLatin1String("//"), QLatin1String("/"));
}

bool FileMgr::isValidName(const QString& name)
{
    return PathContainment::isSafeName(name);
}

// Gives none for an invalid uri, an unknown space, a path that does not split, a root that does
// not open, or an entry that leads outside. An entry that is merely missing still gives a value,
// with an empty status, so callers have to test the status before they rely on it.
std::optional<FileMgr::Resolved> FileMgr::resolve(const FileUri& uri) const
{
    if (!uri.isValid())
        return std::nullopt;
    const std::optional<SaveDirItem> space = m_saveDirMgr.getBySdId(uri.getDiskId());
    if (!space) {
        LogUtils::d(QStringLiteral("sdid is null"));
        return std::nullopt;
    }
    const QString folder = space->getPath();
    std::optional<QStringList> parts = PathContainment::splitRelative(uri.pathPart());
    if (!parts)
        return std::nullopt;
    BeneathRoot root(folder);
    if (!root.isOpen())
        return std::nullopt;
    // What the root reaches without leaving it is inside; only an entry it
    // cannot reach needs the check by path, which canonicalises every
    // component (a missing entry passes it, a link out does not).
    std::optional<FsStat> status = root.stat(*parts);
    if (!status && !PathContainment::resolveInside(folder, uri.pathPart()))
        return std::nullopt;
    // Without parts, as for the space's own folder, the joined text ends in a slash, which
    // cleanPath takes off.
    QString path = QDir::cleanPath(folder + QLatin1Char('/') + parts->join(QLatin1Char('/')));
    return Resolved { std::move(path), std::move(root), std::move(*parts), status };
}

std::optional<QString> FileMgr::toFilepath(const FileUri& uri) const
{
    std::optional<Resolved> resolved = resolve(uri);
    return resolved ? std::optional<QString>(std::move(resolved->path)) : std::nullopt;
}

// Asks only whether the uri resolves; the status of the entry is not looked at.
bool FileMgr::isExist(const FileUri& uri) const
{
    return toFilepath(uri).has_value();
}

// Has three answers: none when a valid uri does not resolve, true for a folder, and false for the
// rest, an invalid uri and a missing entry included.
std::optional<bool> FileMgr::isDir(const FileUri& uri) const
{
    if (!uri.isValid())
        return false;
    const std::optional<Resolved> resolved = resolve(uri);
    if (!resolved)
        return std::nullopt;
    return resolved->status && resolved->status->type == FsStat::Type::Dir;
}

std::optional<FsFile> FileMgr::openRegularFile(const FileUri& uri, qint64* size) const
{
    const std::optional<Resolved> resolved = resolve(uri);
    if (!resolved)
        return std::nullopt;
    // Opened by its parts from the root that resolve() checked, not by the path text, which could
    // lead elsewhere by now.
    return resolved->root.openRegularFile(resolved->parts, size);
}

ComExeResult<FileMgr::WriteTarget> FileMgr::resolveForWrite(
    const FileUri& dirUri, const QString& fileName) const
{
    using Result = ComExeResult<WriteTarget>;
    const std::optional<Resolved> resolved = resolve(dirUri);
    // A uri that does not resolve and a folder that does not open end in the same error.
    std::optional<DirHandle> folder = resolved ? resolved->root.openDir(resolved->parts) : std::nullopt;
    if (!folder)
        return Result::error(FileErrors::folderMissing());
    // The name is cut down first and checked afterwards, so the check sees exactly the name that
    // will be written.
    const QString name = FilePathUtils::getFilename(fileName);
    if (!isValidName(name))
        return Result::error(FileErrors::internalError());
    // The content is renamed onto the name in the open folder: a link of
    // that name is replaced, never followed.
    return Result::ok(WriteTarget { std::move(*folder), name, resolved->path + QLatin1Char('/') + name });
}

std::optional<DirHandle> FileMgr::stagingFolder() const
{
    const std::optional<SaveDirItem> space = m_saveDirMgr.defaultItem();
    // The default space comes first and the system's temporary folder second. Without a default
    // space the first entry is an empty string, which is passed over below.
    for (const QString& folder : { space ? space->getPath() : QString(), QDir::tempPath() }) {
        const BeneathRoot root(folder);
        if (!folder.isEmpty() && root.isOpen())
            return root.root();
    }
    return std::nullopt;
}

std::optional<FileUri> FileMgr::fromPath(const QString& path) const
{
    return FileUri::fromPath(path, m_saveDirMgr.getItems());
}

// Writes `small` only on success, so callers set it to false beforehand.
ComExeResult<FileMgr::Resolved> FileMgr::resolveListedFolder(const FileUri& folderUri, bool* small) const
{
    if (!folderUri.isValid())
        return ComExeResult<Resolved>::error(FileErrors::invalidUri());
    std::optional<Resolved> resolved = resolve(folderUri);
    if (!resolved)
        return ComExeResult<Resolved>::error(FileErrors::notExist());
    const std::optional<FsStat>& status = resolved->status;
    // A missing entry inside the space resolves without a status, so it ends here as invalidFolder
    // and not as notExist above.
    if (!status || status->type != FsStat::Type::Dir) {
        LogUtils::e(resolved->path);
        LogUtils::e(QStringLiteral("uri = ") + folderUri.uri());
        return ComExeResult<Resolved>::error(FileErrors::invalidFolder());
    }
    *small = status->size <= kListOnLoopBytes;
    return ComExeResult<Resolved>::ok(std::move(*resolved));
}

QCoro::Task<ComExeResult<QList<FileItem>>> FileMgr::getFileList(FileUri folderUri) const
{
    using Result = ComExeResult<QList<FileItem>>;
    bool small = false;
    const ComExeResult<Resolved> folder = resolveListedFolder(folderUri, &small);
    if (!folder.isSuccess())
        co_return Result::from(folder);
    // The job owns copies of the folder and the uri, so it does not depend on this frame while it
    // runs on a worker.
    auto job = [folder = *folder.data(), folderUri] {
        ScannedItems out;
        out.opened = FolderScanner::scan(folder.root, folder.parts, [&](const FolderEntry& entry) {
            const QString name = QString::fromUtf8(entry.name.data(), qsizetype(entry.name.size()));
            FileItem item { folderUri.child(name), entry.isDir, entry.size, entry.mtimeMs };
            (entry.isDir ? out.dirs : out.files).append(std::move(item));
        });
        return out;
    };
    ScannedItems scanned = co_await runListing(std::move(job), small);
    if (!scanned.opened)
        co_return Result::error(FileErrors::invalidFolder());
    // Folders first, then the rest, in the same order that FileItemJsonWriter gives.
    scanned.dirs.append(std::move(scanned.files));
    co_return Result::ok(std::move(scanned.dirs));
}

// Passes the same gate and gives the same errors as getFileList, but writes each entry straight to
// text. The texts before and after are added within the job too, so the finished bytes come back
// in one piece.
QCoro::Task<ComExeResult<QByteArray>> FileMgr::listFolderJson(FileUri folderUri, QByteArray before,
                                                              QByteArray after) const
{
    using Result = ComExeResult<QByteArray>;
    bool small = false;
    const ComExeResult<Resolved> folder = resolveListedFolder(folderUri, &small);
    if (!folder.isSuccess())
        co_return Result::from(folder);
    auto job = [folder = *folder.data(), uri = folderUri.uri(), before, after]() -> std::optional<QByteArray> {
        FileItemJsonWriter writer(uri);
        // None means that the scan failed; an empty folder still gives its two brackets.
        if (!FolderScanner::scan(
                folder.root, folder.parts, [&](const FolderEntry& entry) { writer.add(entry); }))
            return std::nullopt;
        return writer.finish(before, after);
    };
    std::optional<QByteArray> json = co_await runListing(std::move(job), small);
    if (!json)
        co_return Result::error(FileErrors::invalidFolder());
    co_return Result::ok(std::move(*json));
}

// The gate for newFolder, renameFolder and addFileToDisk. Unlike the listing gate it answers
// notDir for an invalid uri as well as for an entry that is not a folder, and invalidParams when
// the uri does not resolve.
ComExeResult<FileMgr::Resolved> FileMgr::resolveTargetFolder(const FileUri& folderUri) const
{
    if (!folderUri.isValid())
        return ComExeResult<Resolved>::error(FileErrors::notDir());
    std::optional<Resolved> resolved = resolve(folderUri);
    if (!resolved)
        return ComExeResult<Resolved>::error(CommonErrors::invalidParams());
    const std::optional<FsStat>& status = resolved->status;
    if (!status || status->type != FsStat::Type::Dir)
        return ComExeResult<Resolved>::error(FileErrors::notDir());
    return ComExeResult<Resolved>::ok(std::move(*resolved));
}

QCoro::Task<ComExeResult<QString>> FileMgr::newFolder(FileUri folderUri, QString name) const
{
    using Result = ComExeResult<QString>;
    const ComExeResult<Resolved> resolved = resolveTargetFolder(folderUri);
    if (!resolved.isSuccess())
        co_return Result::from(resolved);
    if (!isValidName(name))
        co_return Result::error(FileErrors::newFolderFailed());
    const Resolved& at = *resolved.data();
    int error = 0;
    // If the folder does not open, `error` holds the reason and nothing is made; both kinds of
    // failure meet in the one check below.
    const std::optional<DirHandle> folder = at.root.openDir(at.parts, &error);
    if (folder) {
        error = folder->makeDir(name);
        // A folder that is already there counts as made, so repeating the call succeeds. Anything
        // else under that name keeps EEXIST and fails.
        if (error == EEXIST) {
            const std::optional<FsStat> existing = at.root.stat(at.parts + QStringList { name });
            if (existing && existing->type == FsStat::Type::Dir)
                error = 0;
        }
    }
    if (error != 0) {
        LogUtils::e(QStringLiteral("new folder ") + at.path + QLatin1Char('/') + name + QStringLiteral(": ")
            + errorText(error));
        co_return Result::error(FileErrors::newFolderFailed());
    }
    co_return Result::ok(kOk);
}

// Only a folder passes the gate; files have renameFile, and both end in renameEntry.
QCoro::Task<ComExeResult<QString>> FileMgr::renameFolder(FileUri folderUri, QString newName) const
{
    const ComExeResult<Resolved> resolved = resolveTargetFolder(folderUri);
    if (!resolved.isSuccess())
        co_return ComExeResult<QString>::from(resolved);
    co_return renameEntry(*resolved.data(), newName);
}

QCoro::Task<ComExeResult<QString>> FileMgr::renameFile(FileUri fileUri, QString newName) const
{
    using Result = ComExeResult<QString>;
    if (!fileUri.isValid())
        co_return Result::error(FileErrors::notFile());
    const std::optional<Resolved> resolved = resolve(fileUri);
    if (!resolved)
        co_return Result::error(CommonErrors::invalidParams());
    const std::optional<FsStat>& status = resolved->status;
    // Asks for a file where the folder gate asks for a folder, so a folder's uri is turned away
    // with notFile.
    if (!status || status->type != FsStat::Type::File)
        co_return Result::error(FileErrors::notFile());
    co_return renameEntry(*resolved, newName);
}

ComExeResult<QString> FileMgr::renameEntry(const Resolved& from, const QString& newName)
{
    using Result = ComExeResult<QString>;
    // No parts means the space's own folder, which must not be renamed from in here.
    if (from.parts.isEmpty() || !isValidName(newName))
        return Result::error(FileErrors::renameFailed());
    const QString oldName = from.parts.last();
    // Nothing to do, and a success without touching the disk.
    if (newName == oldName)
        return Result::ok(kOk);
    int error = 0;
    const std::optional<DirHandle> parent = from.root.openDir(parentOf(from.parts), &error);
    // The entry itself is renamed (a link, not what it leads to), and an
    // existing entry of the new name, even an empty folder, is never
    // replaced; the same entry under another case is not "existing".
    if (parent)
        error = parent->rename(oldName, *parent, newName, false);
    if (error != 0) {
        LogUtils::e(QStringLiteral("rename ") + from.path + QStringLiteral(" to ") + newName
            + QStringLiteral(": ") + errorText(error));
        return Result::error(FileErrors::renameFailed());
    }
    return Result::ok(kOk);
}

QCoro::Task<ComExeResult<QString>> FileMgr::deleteFileUri(FileUri uri) const
{
    using Result = ComExeResult<QString>;
    // An invalid uri names nothing that could be deleted, so it counts as done.
    if (!uri.isValid())
        co_return Result::ok(kOk);
    std::optional<Resolved> resolved = resolve(uri);
    if (!resolved)
        co_return Result::error(CommonErrors::invalidParams());
    // Keeps the space's own folder from being deleted, and makes sure that last() and parentOf()
    // below have a part to work on.
    if (resolved->parts.isEmpty())
        co_return Result::error(FileErrors::deleteFailed());
    // The entry goes by its name in its open folder: a link is removed, not
    // followed, and a folder is emptied without following links inside it.
    auto job = [at = std::move(*resolved)]() -> int {
        int error = 0;
        const std::optional<DirHandle> parent = at.root.openDir(parentOf(at.parts), &error);
        // When the parent does not open, its error is passed on in place of the removal's.
        return parent ? parent->removeTree(at.parts.last()) : error;
    };
    // Goes to a worker whatever the entry is, since the size of a tree is not known beforehand.
    // The future has a name for the reason given in runListing.
    QFuture<int> future = QtConcurrent::run(std::move(job));
    const int error = co_await future;
    // An entry that is already gone is what the caller asked for, so ENOENT is a success.
    if (error != 0 && error != ENOENT) {
        LogUtils::e(QStringLiteral("delete ") + uri.uri() + QStringLiteral(": ") + errorText(error));
        co_return Result::error(FileErrors::deleteFailed());
    }
    co_return Result::ok(kOk);
}

// Copies the files one after another. A missing source is logged and a failed copy reported, and
// the others still go on, so the result is a success once the target folder has passed the gate.
QCoro::Task<ComExeResult<QString>> FileMgr::addFileToDisk(QStringList localPaths, FileUri folderUri) const
{
    using Result = ComExeResult<QString>;
    const ComExeResult<Resolved> resolved = resolveTargetFolder(folderUri);
    if (!resolved.isSuccess())
        co_return Result::from(resolved);
    const Resolved& at = *resolved.data();
    const std::optional<DirHandle> folder = at.root.openDir(at.parts);
    // Only a file takes a name; a folder called the same does not count.
    auto isTakenByFile = [&](const QString& name) {
        const std::optional<FsStat> status = at.root.stat(at.parts + QStringList { name });
        return status && status->type == FsStat::Type::File;
    };
    for (const QString& localPath : localPaths) {
        if (!FileUtils::isFileExistSync(localPath)) {
            LogUtils::e(QStringLiteral("addFileToDisk 文件不存在"));
            continue;
        }
        // Chosen per file, right before its copy, so the choice takes in what earlier rounds have
        // written.
        const QString targetName = FileUtils::freeName(FilePathUtils::getFilename(localPath), isTakenByFile);
        bool copied = false;
        // If the folder did not open, or the chosen name is still taken, nothing is copied and the
        // file is reported below.
        if (folder && !isTakenByFile(targetName)) {
            auto job = [localPath, folder = *folder, targetName] {
                PartFile target(folder, targetName);
                return FileUtils::copyFileSync(localPath, target);
            };
            QFuture<bool> future = QtConcurrent::run(std::move(job));
            // Waiting here keeps the copies in sequence: of two sources both called a.txt, the
            // second finds the first one's copy in place when its name is chosen.
            copied = co_await future;
        }
        if (!copied)
            ErrorReporter::report(QStringLiteral("文件复制失败"), ErrorReporter::currentStackTrace());
    }
    co_return Result::ok(kOk);
}
