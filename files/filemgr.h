#pragma once

#include "core/beneathroot.h"
#include "core/comexeresult.h"
#include "files/fileitem.h"
#include "files/fileuri.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class SaveDirMgr;

// Lists, creates, renames, deletes and copies files inside storage spaces,
// for the file routes and the local explorer. A uri is checked as text first
// (PathContainment); every use then goes through the space's folder held
// open (BeneathRoot), so a link swapped in after the check cannot lead out
// of the space. Work that can take long runs on a worker thread and is
// awaited; the manager keeps no state of its own.
//
// Where a valid uri names a space that does not resolve, operations answer
// CommonErrors::invalidParams() ("参数错误"), the answer the routes give.
class FileMgr
{
public:
    explicit FileMgr(SaveDirMgr& saveDirMgr);

    // Every backslash becomes "/", then every non-overlapping "//" becomes "/".
    static QString canonicalizeUri(const QString& text);
    // A name for a new entry given by a peer: one path component.
    static bool isValidName(const QString& name);

    // The local path of a uri; none for an invalid uri, an unknown space, a
    // space whose folder is gone, or a path that would lead outside it.
    std::optional<QString> toFilepath(const FileUri& uri) const;
    // The space resolves (the entry itself need not exist).
    bool isExist(const FileUri& uri) const;
    // Whether the uri names a folder (through links); none when the space
    // does not resolve. False for an invalid uri.
    std::optional<bool> isDir(const FileUri& uri) const;
    // A regular file of a space, opened for reading without waiting (a pipe
    // is refused, not waited on); none when the uri does not resolve or names
    // anything else.
    std::optional<FsFile> openRegularFile(const FileUri& uri, qint64* size) const;

    // Where an upload goes: an open folder and one name in it.
    struct WriteTarget
    {
        DirHandle folder;
        QString name;
        QString path;
    };
    // Where an upload named `fileName` into `dirUri` goes: the name reduced
    // to its last component, which must be a safe name (else internalError);
    // the folder must resolve and exist (else folderMissing).
    ComExeResult<WriteTarget> resolveForWrite(const FileUri& dirUri, const QString& fileName) const;
    // The folder where an upload waits while its target is not known yet:
    // the default space's, else the system's temporary folder.
    std::optional<DirHandle> stagingFolder() const;
    std::optional<FileUri> fromPath(const QString& path) const;

    // Folders first, then the rest, each in the order the system lists them.
    QCoro::Task<ComExeResult<QList<FileItem>>> getFileList(FileUri folderUri) const;
    // The same listing, as the JSON array text of FileItem objects, placed
    // between `before` and `after` (a route puts it into its envelope so).
    QCoro::Task<ComExeResult<QByteArray>> listFolderJson(FileUri folderUri, QByteArray before = {},
                                                         QByteArray after = {}) const;
    QCoro::Task<ComExeResult<QString>> newFolder(FileUri folderUri, QString name) const;
    QCoro::Task<ComExeResult<QString>> renameFolder(FileUri folderUri, QString newName) const;
    // The same for a file: a uri that names no file (a folder, nothing)
    // gets FileErrors::notFile().
    QCoro::Task<ComExeResult<QString>> renameFile(FileUri fileUri, QString newName) const;
    QCoro::Task<ComExeResult<QString>> deleteFileUri(FileUri uri) const;
    // Copies local files into a space's folder, never over an existing file:
    // photo.jpg becomes photo_1.jpg, photo_2.jpg... when taken.
    QCoro::Task<ComExeResult<QString>> addFileToDisk(QStringList localPaths, FileUri folderUri) const;

private:
    struct Resolved
    {
        // For messages and records; never used to reach the entry again.
        QString path;
        BeneathRoot root;
        QStringList parts;
        // The entry's status when it was resolved; none when it is missing.
        std::optional<FsStat> status;
    };
    std::optional<Resolved> resolve(const FileUri& uri) const;
    // *small: whether the folder is small enough to list without a worker.
    ComExeResult<Resolved> resolveListedFolder(const FileUri& folderUri, bool* small) const;
    // The folder for newFolder, renameFolder and addFileToDisk.
    ComExeResult<Resolved> resolveTargetFolder(const FileUri& folderUri) const;
    // Gives the resolved entry the name newName in its folder.
    static ComExeResult<QString> renameEntry(const Resolved& from, const QString& newName);

    SaveDirMgr& m_saveDirMgr;
};
