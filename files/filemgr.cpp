#include "files/filemgr.h"

#include "core/errorreporter.h"
#include "core/logutils.h"
#include "files/fileerrors.h"
#include "files/fileitemjsonwriter.h"
#include "files/filepathutils.h"
#include "files/fileutils.h"
#include "files/folderscanner.h"
#include "core/pathcontainment.h"
#include "files/savedirmgr.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <filesystem>
#include <system_error>

namespace {
const QString kOk = QString();

struct ScannedItems
{
    bool opened = false;
    QList<FileItem> dirs;
    QList<FileItem> files;
};

// An entry that exists, links included (dangling ones too).
bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}
}

FileMgr::FileMgr(SaveDirMgr& saveDirMgr)
    : m_saveDirMgr(saveDirMgr)
{
}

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
    std::optional<QString> path = PathContainment::resolveInside(folder, uri.pathPart());
    if (!path)
        return std::nullopt;
    return Resolved { std::move(*path), PathContainment::realFolder(folder) };
}

std::optional<QString> FileMgr::toFilepath(const FileUri& uri) const
{
    std::optional<Resolved> resolved = resolve(uri);
    return resolved ? std::optional<QString>(std::move(resolved->path)) : std::nullopt;
}

bool FileMgr::isExist(const FileUri& uri) const
{
    return toFilepath(uri).has_value();
}

std::optional<bool> FileMgr::isDir(const FileUri& uri) const
{
    if (!uri.isValid())
        return false;
    const std::optional<QString> path = toFilepath(uri);
    if (!path)
        return std::nullopt;
    return QFileInfo(*path).isDir();
}

ComExeResult<QString> FileMgr::resolveForWrite(const FileUri& dirUri, const QString& fileName) const
{
    const std::optional<QString> folder = toFilepath(dirUri);
    if (!folder || !QFileInfo(*folder).isDir())
        return ComExeResult<QString>::error(FileErrors::folderMissing());
    const QString name = FilePathUtils::getFilename(fileName);
    if (!isValidName(name))
        return ComExeResult<QString>::error(FileErrors::internalError());
    // The folder is inside its space; the target may still be a link there
    // that leads out of it.
    const std::optional<QString> target = toFilepath(dirUri.child(name));
    if (!target)
        return ComExeResult<QString>::error(FileErrors::internalError());
    return ComExeResult<QString>::ok(*target);
}

std::optional<FileUri> FileMgr::fromPath(const QString& path) const
{
    return FileUri::fromPath(path, m_saveDirMgr.getItems());
}

ComExeResult<FileMgr::Resolved> FileMgr::resolveListedFolder(const FileUri& folderUri) const
{
    if (!folderUri.isValid())
        return ComExeResult<Resolved>::error(FileErrors::invalidUri());
    std::optional<Resolved> resolved = resolve(folderUri);
    if (!resolved)
        return ComExeResult<Resolved>::error(FileErrors::notExist());
    if (!QFileInfo(resolved->path).isDir()) {
        LogUtils::e(resolved->path);
        LogUtils::e(QStringLiteral("uri = ") + folderUri.uri());
        return ComExeResult<Resolved>::error(FileErrors::invalidFolder());
    }
    return ComExeResult<Resolved>::ok(std::move(*resolved));
}

QCoro::Task<ComExeResult<QList<FileItem>>> FileMgr::getFileList(FileUri folderUri) const
{
    using Result = ComExeResult<QList<FileItem>>;
    const ComExeResult<Resolved> folder = resolveListedFolder(folderUri);
    if (!folder.isSuccess())
        co_return Result::from(folder);
    // Named jobs and futures: gcc 12 destroys temporaries inside a co_await
    // expression twice.
    auto job = [folder = *folder.data(), folderUri] {
        ScannedItems out;
        out.opened = FolderScanner::scan(folder.path, folder.realRoot, [&](const FolderEntry& entry) {
            const QString name = QString::fromUtf8(entry.name.data(), qsizetype(entry.name.size()));
            FileItem item { folderUri.child(name), entry.isDir, entry.size, entry.mtimeMs };
            (entry.isDir ? out.dirs : out.files).append(std::move(item));
        });
        return out;
    };
    QFuture<ScannedItems> future = QtConcurrent::run(std::move(job));
    ScannedItems scanned = co_await future;
    if (!scanned.opened)
        co_return Result::error(FileErrors::invalidFolder());
    scanned.dirs.append(std::move(scanned.files));
    co_return Result::ok(std::move(scanned.dirs));
}

QCoro::Task<ComExeResult<QByteArray>> FileMgr::listFolderJson(FileUri folderUri, QByteArray before,
                                                              QByteArray after) const
{
    using Result = ComExeResult<QByteArray>;
    const ComExeResult<Resolved> folder = resolveListedFolder(folderUri);
    if (!folder.isSuccess())
        co_return Result::from(folder);
    auto job = [folder = *folder.data(), uri = folderUri.uri(), before, after]() -> std::optional<QByteArray> {
        FileItemJsonWriter writer(uri);
        if (!FolderScanner::scan(
                folder.path, folder.realRoot, [&](const FolderEntry& entry) { writer.add(entry); }))
            return std::nullopt;
        return writer.finish(before, after);
    };
    QFuture<std::optional<QByteArray>> future = QtConcurrent::run(std::move(job));
    std::optional<QByteArray> json = co_await future;
    if (!json)
        co_return Result::error(FileErrors::invalidFolder());
    co_return Result::ok(std::move(*json));
}

ComExeResult<FileMgr::Resolved> FileMgr::resolveTargetFolder(const FileUri& folderUri) const
{
    if (!folderUri.isValid())
        return ComExeResult<Resolved>::error(FileErrors::notDir());
    std::optional<Resolved> resolved = resolve(folderUri);
    if (!resolved)
        return ComExeResult<Resolved>::error(CommonErrors::invalidParams());
    if (!QFileInfo(resolved->path).isDir())
        return ComExeResult<Resolved>::error(FileErrors::notDir());
    return ComExeResult<Resolved>::ok(std::move(*resolved));
}

QCoro::Task<ComExeResult<QString>> FileMgr::newFolder(FileUri folderUri, QString name) const
{
    using Result = ComExeResult<QString>;
    const ComExeResult<Resolved> folder = resolveTargetFolder(folderUri);
    if (!folder.isSuccess())
        co_return Result::from(folder);
    if (!isValidName(name))
        co_return Result::error(FileErrors::newFolderFailed());
    const QString path = folder.data()->path + QLatin1Char('/') + name;
    if (QFileInfo(path).isDir())
        co_return Result::ok(kOk);
    std::error_code error;
    std::filesystem::create_directory(FileUtils::toFsPath(path), error);
    if (error) {
        LogUtils::e(QString::fromStdString(error.message()));
        co_return Result::error(FileErrors::newFolderFailed());
    }
    co_return Result::ok(kOk);
}

QCoro::Task<ComExeResult<QString>> FileMgr::renameFolder(FileUri folderUri, QString newName) const
{
    using Result = ComExeResult<QString>;
    const ComExeResult<Resolved> folder = resolveTargetFolder(folderUri);
    if (!folder.isSuccess())
        co_return Result::from(folder);
    const Resolved& from = *folder.data();
    if (folderUri.isRootDir() || PathContainment::realFolder(from.path) == from.realRoot
        || !isValidName(newName))
        co_return Result::error(FileErrors::renameFailed());
    // The folder's own parent: the uri's last component may hold a backslash
    // on systems where that is an ordinary character.
    const QString target = QFileInfo(from.path).path() + QLatin1Char('/') + newName;
    // rename() would silently replace an empty folder of that name.
    if (entryExists(target)) {
        LogUtils::e(QStringLiteral("rename target exists: ") + target);
        co_return Result::error(FileErrors::renameFailed());
    }
    std::error_code error;
    std::filesystem::rename(FileUtils::toFsPath(from.path), FileUtils::toFsPath(target), error);
    if (error) {
        LogUtils::e(QString::fromStdString(error.message()));
        co_return Result::error(FileErrors::renameFailed());
    }
    co_return Result::ok(kOk);
}

QCoro::Task<ComExeResult<QString>> FileMgr::deleteFileUri(FileUri uri) const
{
    using Result = ComExeResult<QString>;
    if (!uri.isValid())
        co_return Result::ok(kOk);
    const std::optional<Resolved> resolved = resolve(uri);
    if (!resolved)
        co_return Result::error(CommonErrors::invalidParams());
    if (uri.isRootDir() || PathContainment::realFolder(resolved->path) == resolved->realRoot)
        co_return Result::error(FileErrors::deleteFailed());
    // remove_all removes a link itself, never what it leads to, and walks a
    // folder without following the links inside it.
    auto job = [path = resolved->path]() -> QString {
        std::error_code error;
        std::filesystem::remove_all(FileUtils::toFsPath(path), error);
        return error ? QString::fromStdString(error.message()) : QString();
    };
    QFuture<QString> future = QtConcurrent::run(std::move(job));
    const QString failure = co_await future;
    if (!failure.isEmpty()) {
        LogUtils::e(QStringLiteral("delete ") + resolved->path + QStringLiteral(": ") + failure);
        co_return Result::error(FileErrors::deleteFailed());
    }
    co_return Result::ok(kOk);
}

QCoro::Task<ComExeResult<QString>> FileMgr::addFileToDisk(QStringList localPaths, FileUri folderUri) const
{
    using Result = ComExeResult<QString>;
    const ComExeResult<Resolved> folder = resolveTargetFolder(folderUri);
    if (!folder.isSuccess())
        co_return Result::from(folder);
    const QString folderPath = folder.data()->path + QLatin1Char('/');
    for (const QString& localPath : localPaths) {
        if (!FileUtils::isFileExistSync(localPath)) {
            LogUtils::e(QStringLiteral("addFileToDisk 文件不存在"));
            continue;
        }
        const QString fileName = FilePathUtils::getFilename(localPath);
        const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot < 0 ? fileName : fileName.left(dot);
        const QString extension = dot < 0 ? QString() : fileName.mid(dot);
        QString targetName = fileName;
        for (int i = 1; i <= 999 && FileUtils::isFileExistSync(folderPath + targetName); ++i)
            targetName = stem + QLatin1Char('_') + QString::number(i) + extension;
        const QString target = folderPath + targetName;
        bool copied = false;
        if (!FileUtils::isFileExistSync(target))
            copied = co_await FileUtils::copyFile(localPath, target);
        if (!copied)
            ErrorReporter::report(QStringLiteral("文件复制失败"), ErrorReporter::currentStackTrace());
    }
    co_return Result::ok(kOk);
}
