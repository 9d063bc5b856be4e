#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

// Opening files and folders beneath a root folder, in one step, so that a
// link that someone swaps in between a check and a use cannot lead outside.
// A path is resolved by the system relative to the root's open handle: links
// are followed only while they stay beneath the root (a relative link that
// climbs above it is refused; an absolute one is followed only when its text
// names a place beneath the root's real path, and then again from the root's
// handle). Every change (create, rename, delete) acts on an open folder and a
// single name in it, never following a link in that name.
//
// Names are not checked here: callers pass components that PathContainment
// has already accepted. The code behind this sits in one file per platform.

// An open file handle (a C runtime descriptor on every platform, which is
// what a sendfile answer and QFile take); closed when dropped.
class FsFile
{
public:
    FsFile() = default;
    explicit FsFile(int fd)
        : m_fd(fd)
    {
    }
    FsFile(FsFile&& other) noexcept
        : m_fd(other.release())
    {
    }
    FsFile& operator=(FsFile&& other) noexcept;
    ~FsFile();

    bool isValid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

struct FsStat
{
    enum class Type { File, Dir, Other };
    Type type = Type::Other;
    qint64 size = 0;
    qint64 mtimeMs = 0;
    // Identity of the entry, to tell two names of one entry from two entries.
    quint64 device = 0;
    quint64 inode = 0;
};

// An open folder. Operations take one plain name inside it.
class DirHandle
{
public:
    struct State;

    DirHandle() = default;
    explicit DirHandle(std::shared_ptr<const State> state);

    bool isValid() const { return m_state != nullptr; }
    // The path it was reached by, for messages and for the record of where
    // a file went; never used to reach it again.
    QString path() const;
    const State* state() const { return m_state.get(); }

    // The entry itself (a link is reported as Other, not followed); none
    // when it does not exist.
    std::optional<FsStat> entryStat(const QString& name) const;
    // 0 or the system's error code, here and below.
    int makeDir(const QString& name) const;
    // Renames `name` to `newName` in `to`. Without `replace` an existing
    // entry there is never replaced (EEXIST), unless it is the very entry
    // being renamed (a change of case on a file system that ignores case).
    int rename(const QString& name, const DirHandle& to, const QString& newName, bool replace) const;
    // Deletes a file or a link; a folder with everything in it, descending
    // only into real folders, never through links.
    int removeTree(const QString& name) const;

    // A new file that has no name (or, where the system cannot do that, a
    // hidden one with a random name), opened for reading and writing.
    struct NewFile
    {
        FsFile file;
        // "" while the file has no name.
        QString tempName;
    };
    std::optional<NewFile> createTempFile(const QString& hint, int* error) const;
    // Gives the nameless file behind descriptor `fd` (from createTempFile)
    // a hidden random name made from `hint`; none with `error` set.
    std::optional<QString> nameTempFile(int fd, const QString& hint, int* error) const;

private:
    friend class BeneathRoot;

    std::shared_ptr<const State> m_state;
};

// A folder opened as the root of a tree; the handle is kept, so the folder
// stays the same one for as long as this object lives.
class BeneathRoot
{
public:
    // Opens the folder; links in its own path are followed (the user chose
    // it). isOpen() is false when it is not a folder that can be opened.
    explicit BeneathRoot(const QString& folder);

    bool isOpen() const { return m_root.isValid(); }
    const DirHandle& root() const { return m_root; }

    // The folder at `parts` (components beneath the root, none for the root
    // itself). Errors: ENOENT, ENOTDIR, EXDEV for a way out of the root,
    // ELOOP for too many links.
    std::optional<DirHandle> openDir(const QStringList& parts, int* error = nullptr) const;
    // The entry at `parts`, links that stay beneath followed; none when it
    // does not exist or cannot be reached from here.
    std::optional<FsStat> stat(const QStringList& parts, int* error = nullptr) const;
    // A regular file for reading. Opened without waiting (a pipe never holds
    // the caller) and refused unless it is a regular file (EINVAL).
    std::optional<FsFile> openRegularFile(const QStringList& parts, qint64* size, int* error = nullptr) const;

    struct Entry
    {
        // As the system stores it (UTF-8 on this project's systems).
        std::string_view name;
        bool isDir = false;
        qint64 size = 0;
        qint64 mtimeMs = 0;
    };
    using EntrySink = std::function<void(const Entry&)>;
    // The direct entries of the folder at `parts`, in the system's order,
    // through links that stay beneath the root. Left out: "." and "..",
    // links that lead out or nowhere, and everything that is neither a
    // folder nor a regular file (pipes, sockets, devices). False when the
    // folder cannot be opened.
    bool list(const QStringList& parts, const EntrySink& sink) const;

private:
    DirHandle m_root;
};
