#include "core/beneathroot.h"

#include "core/tempfilenames.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdio>
#include <deque>
#include <vector>

struct DirHandle::State
{
    FsFile dir;
    QString path;
    // The root's real path, for links whose target is absolute; "" when it
    // could not be told for sure (such links are then refused).
    QByteArray realPath;
};

namespace {
constexpr int kMaxLinks = 40;
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
// Enough to fstat the entry a path leads to; opens no pipe or socket.
#ifdef O_PATH
constexpr int kStatFlags = O_PATH | O_CLOEXEC;
#else
constexpr int kStatFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
#endif

int dirFd(const DirHandle& dir)
{
    return dir.state()->dir.fd();
}

QByteArray encode(const QString& name)
{
    return QFile::encodeName(name);
}

FsStat toStat(const struct stat& st)
{
    FsStat out;
    out.type = S_ISREG(st.st_mode) ? FsStat::Type::File
        : S_ISDIR(st.st_mode)      ? FsStat::Type::Dir
                                   : FsStat::Type::Other;
    out.size = st.st_size;
#if defined(__APPLE__)
    out.mtimeMs = qint64(st.st_mtimespec.tv_sec) * 1000 + st.st_mtimespec.tv_nsec / 1'000'000;
#else
    out.mtimeMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
#endif
    out.device = quint64(st.st_dev);
    out.inode = quint64(st.st_ino);
    return out;
}

// The kernel resolves the whole path beneath the root in one call. -ENOSYS
// where it cannot (old kernels, other systems, a seccomp filter: EPERM).
int openBeneathInKernel(int rootFd, const QByteArray& relative, int flags)
{
#if defined(__linux__) && defined(SYS_openat2)
    open_how how {};
    how.flags = quint64(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, rootFd, relative.constData(), &how, sizeof how);
    if (fd >= 0)
        return int(fd);
    return errno == EPERM || errno == E2BIG ? -ENOSYS : -errno;
#else
    Q_UNUSED(rootFd);
    Q_UNUSED(relative);
    Q_UNUSED(flags);
    return -ENOSYS;
#endif
}

// With O_PATH, O_NOFOLLOW opens a link itself instead of failing.
bool isLinkItself(int fd, int flags)
{
#ifdef O_PATH
    struct stat st;
    return (flags & O_PATH) && ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode);
#else
    Q_UNUSED(fd);
    Q_UNUSED(flags);
    return false;
#endif
}

// The same, one component at a time: each folder is opened with O_NOFOLLOW
// relative to the one before, a link is read and its target walked in turn,
// ".." steps back to a folder already held and never above the root.
int openBeneathByWalking(const DirHandle::State& root, const QList<QByteArray>& parts, int flags)
{
    std::vector<FsFile> held;
    auto top = [&] { return held.empty() ? root.dir.fd() : held.back().fd(); };
    std::deque<QByteArray> pending(parts.begin(), parts.end());
    int links = 0;
    while (!pending.empty()) {
        const QByteArray name = pending.front();
        pending.pop_front();
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            if (held.empty())
                return -EXDEV;
            held.pop_back();
            continue;
        }
        const bool last = pending.empty();
        const int fd = ::openat(top(), name.constData(), (last ? flags : kDirFlags) | O_NOFOLLOW);
        if (fd >= 0 && !isLinkItself(fd, last ? flags : kDirFlags)) {
            if (last)
                return fd;
            held.emplace_back(fd);
            continue;
        }
        const int openError = fd >= 0 ? ELOOP : errno;
        if (fd >= 0)
            ::close(fd);
        // O_NOFOLLOW on a link: ELOOP on Linux, EMLINK on some BSDs, ENOTDIR
        // where a folder was asked for.
        if (openError != ELOOP && openError != EMLINK && openError != ENOTDIR)
            return -openError;
        char buffer[PATH_MAX];
        const ssize_t length = ::readlinkat(top(), name.constData(), buffer, sizeof buffer);
        if (length < 0)
            return -openError;
        if (++links > kMaxLinks)
            return -ELOOP;
        QByteArray target(buffer, length);
        if (target.startsWith('/')) {
            const QByteArray prefix = root.realPath.endsWith('/') ? root.realPath : root.realPath + '/';
            if (root.realPath.isEmpty() || (target != root.realPath && !target.startsWith(prefix)))
                return -EXDEV;
            target = target.mid(root.realPath.size());
            held.clear();
        }
        const QList<QByteArray> more = target.split('/');
        pending.insert(pending.begin(), more.begin(), more.end());
    }
    const int fd = ::openat(top(), ".", flags);
    return fd >= 0 ? fd : -errno;
}

QList<QByteArray> encodeAll(const QStringList& parts)
{
    QList<QByteArray> out;
    out.reserve(parts.size());
    for (const QString& part : parts)
        out.append(encode(part));
    return out;
}

// An fd for the entry at `parts` opened with `flags`, or -errno.
int openBeneath(const DirHandle::State& root, const QStringList& parts, int flags)
{
    const QList<QByteArray> encoded = encodeAll(parts);
    const QByteArray relative = encoded.isEmpty() ? QByteArray(".") : encoded.join('/');
    const int fd = openBeneathInKernel(root.dir.fd(), relative, flags);
    // EXDEV: a way out, or an absolute link that may still lead inside;
    // EAGAIN: something was renamed meanwhile. The walk settles both.
    if (fd >= 0 || (fd != -ENOSYS && fd != -EXDEV && fd != -EAGAIN))
        return fd;
    return openBeneathByWalking(root, encoded, flags);
}

void setError(int* error, int value)
{
    if (error)
        *error = value;
}

// The entry at `parts` beneath an open root, opened with `flags`.
std::optional<FsFile> openFromRoot(const DirHandle& root, const QStringList& parts, int flags, int* error)
{
    if (!root.isValid()) {
        setError(error, ENOENT);
        return std::nullopt;
    }
    const int fd = openBeneath(*root.state(), parts, flags);
    if (fd < 0) {
        setError(error, -fd);
        return std::nullopt;
    }
    return FsFile(fd);
}

// A folder being emptied: its identity, its name in the folder above, and
// the subfolders still to be removed from it.
struct RemovalFrame
{
    dev_t device;
    ino_t inode;
    QByteArray name;
    std::vector<QByteArray> subfolders;
};

// Removes every entry of `dir` that is not a real folder and returns the
// names of those that are. A link is removed by its name, never followed.
template <typename Note> std::vector<QByteArray> removeFilesIn(int dir, const Note& note)
{
    std::vector<QByteArray> subfolders;
    DIR* stream = ::fdopendir(::dup(dir));
    if (!stream) {
        note(errno);
        return subfolders;
    }
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(stream)) {
        const char* n = entry->d_name;
        if (!(n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))))
            names.emplace_back(n);
    }
    ::closedir(stream);
    for (QByteArray& name : names) {
        struct stat st;
        if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            note(errno);
        else if (S_ISDIR(st.st_mode))
            subfolders.push_back(std::move(name));
        else if (::unlinkat(dir, name.constData(), 0) != 0)
            note(errno);
    }
    return subfolders;
}

// Removes the entry `name` of `parent` and, for a folder, everything in it,
// to any depth: a loop over an explicit path rather than recursion, holding
// one folder open at a time. Going back up goes through "..", checked to be
// the very folder we came down from, so a folder moved away meanwhile stops
// the removal instead of leading it elsewhere.
int removeTreeAt(int parent, const QByteArray& name)
{
    struct stat st;
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    const int top = S_ISDIR(st.st_mode) ? ::openat(parent, name.constData(), kDirFlags | O_NOFOLLOW) : -1;
    if (top < 0) {
        if (S_ISDIR(st.st_mode) && errno != ENOTDIR && errno != ELOOP && errno != EMLINK)
            return errno;
        return ::unlinkat(parent, name.constData(), 0) == 0 ? 0 : errno;
    }
    // The first failure is the one reported; the rest still goes.
    int result = 0;
    const auto note = [&result](int error) {
        if (result == 0 && error != ENOENT)
            result = error;
    };
    FsFile current(top);
    std::vector<RemovalFrame> path;
    path.push_back({ st.st_dev, st.st_ino, name, removeFilesIn(current.fd(), note) });
    while (!path.empty()) {
        RemovalFrame& frame = path.back();
        if (!frame.subfolders.empty()) {
            const QByteArray child = std::move(frame.subfolders.back());
            frame.subfolders.pop_back();
            const int fd = ::openat(current.fd(), child.constData(), kDirFlags | O_NOFOLLOW);
            struct stat childStat;
            if (fd < 0 || ::fstat(fd, &childStat) != 0) {
                // Swapped for a link or a file since the listing: it goes by
                // its name like any other entry.
                const int error = errno;
                if (fd >= 0)
                    ::close(fd);
                if (error != ENOTDIR && error != ELOOP && error != EMLINK)
                    note(error);
                else if (::unlinkat(current.fd(), child.constData(), 0) != 0)
                    note(errno);
                continue;
            }
            current = FsFile(fd);
            path.push_back({ childStat.st_dev, childStat.st_ino, child, removeFilesIn(current.fd(), note) });
            continue;
        }
        const QByteArray emptied = std::move(frame.name);
        path.pop_back();
        if (path.empty()) {
            current = FsFile();
            if (::unlinkat(parent, emptied.constData(), AT_REMOVEDIR) != 0)
                note(errno);
            break;
        }
        const int up = ::openat(current.fd(), "..", kDirFlags);
        struct stat upStat;
        if (up < 0 || ::fstat(up, &upStat) != 0 || upStat.st_dev != path.back().device
            || upStat.st_ino != path.back().inode) {
            if (up >= 0)
                ::close(up);
            return EBUSY;
        }
        current = FsFile(up);
        if (::unlinkat(current.fd(), emptied.constData(), AT_REMOVEDIR) != 0)
            note(errno);
    }
    return result;
}

// Held while the file is written: a sweep for leftovers then knows it from
// one whose writer died (the lock goes with the last descriptor).
int lockedForWriting(int fd)
{
    if (fd >= 0)
        ::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}
}

FsFile& FsFile::operator=(FsFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

FsFile::~FsFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

DirHandle::DirHandle(std::shared_ptr<const State> state)
    : m_state(std::move(state))
{
}

QString DirHandle::path() const
{
    return m_state ? m_state->path : QString();
}

std::optional<FsStat> DirHandle::entryStat(const QString& name) const
{
    struct stat st;
    if (::fstatat(dirFd(*this), encode(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return toStat(st);
}

int DirHandle::makeDir(const QString& name) const
{
    return ::mkdirat(dirFd(*this), encode(name).constData(), 0777) == 0 ? 0 : errno;
}

int DirHandle::rename(const QString& name, const DirHandle& to, const QString& newName, bool replace) const
{
    const QByteArray from = encode(name);
    const QByteArray target = encode(newName);
    if (!replace) {
        const std::optional<FsStat> existing = to.entryStat(newName);
        const std::optional<FsStat> self = entryStat(name);
        const bool sameEntry
            = existing && self && existing->device == self->device && existing->inode == self->inode;
        if (existing && !sameEntry)
            return EEXIST;
#if defined(__linux__) && defined(RENAME_NOREPLACE)
        // Closes the gap between the look above and the rename below.
        if (!sameEntry) {
            if (::renameat2(dirFd(*this), from.constData(), dirFd(to), target.constData(), RENAME_NOREPLACE)
                == 0)
                return 0;
            if (errno != EINVAL && errno != ENOSYS)
                return errno;
        }
#endif
    }
    return ::renameat(dirFd(*this), from.constData(), dirFd(to), target.constData()) == 0 ? 0 : errno;
}

int DirHandle::removeTree(const QString& name) const
{
    return removeTreeAt(dirFd(*this), encode(name));
}

std::optional<DirHandle::NewFile> DirHandle::createTempFile(const QString& hint, int* error) const
{
#ifdef O_TMPFILE
    const int unnamed = lockedForWriting(::openat(dirFd(*this), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (unnamed >= 0)
        return NewFile { FsFile(unnamed), QString() };
#endif
    // The file system has no nameless files: a hidden name, never an
    // existing entry (nor a link planted under that name).
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString name = TempFileNames::make(hint);
        const int fd = lockedForWriting(::openat(dirFd(*this), encode(name).constData(),
            O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd >= 0)
            return NewFile { FsFile(fd), name };
        if (errno != EEXIST)
            break;
    }
    setError(error, errno);
    return std::nullopt;
}

std::optional<QString> DirHandle::nameTempFile(int fd, const QString& hint, int* error) const
{
#if defined(__linux__)
    // Our own descriptor's entry in /proc: linkat with AT_EMPTY_PATH would
    // need a privilege that the node does not have.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString name = TempFileNames::make(hint);
        if (::linkat(AT_FDCWD, self.constData(), dirFd(*this), encode(name).constData(), AT_SYMLINK_FOLLOW)
            == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    setError(error, errno);
#else
    Q_UNUSED(fd);
    Q_UNUSED(hint);
    setError(error, ENOTSUP);
#endif
    return std::nullopt;
}

int removeStaleTempFiles(const DirHandle& folder)
{
    const int listed = ::openat(dirFd(folder), ".", kDirFlags);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!TempFileNames::matches(QFile::decodeName(entry->d_name)))
            continue;
        const FsFile file(::openat(dirFd(folder), entry->d_name, kReadFlags | O_NOFOLLOW));
        struct stat st;
        if (!file.isValid() || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)
            || ::flock(file.fd(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::unlinkat(dirFd(folder), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

BeneathRoot::BeneathRoot(const QString& folder)
{
    const QByteArray path = encode(folder);
    const int fd = ::open(path.constData(), kDirFlags);
    if (fd < 0)
        return;
    auto state = std::make_shared<DirHandle::State>();
    state->dir = FsFile(fd);
    state->path = folder;
    // The real path names this very folder only if it still leads to it.
    char real[PATH_MAX];
    struct stat byPath;
    struct stat byHandle;
    if (::realpath(path.constData(), real) && ::stat(real, &byPath) == 0 && ::fstat(fd, &byHandle) == 0
        && byPath.st_dev == byHandle.st_dev && byPath.st_ino == byHandle.st_ino)
        state->realPath = QByteArray(real);
    m_root = DirHandle(std::move(state));
}

std::optional<DirHandle> BeneathRoot::openDir(const QStringList& parts, int* error) const
{
    std::optional<FsFile> dir = openFromRoot(m_root, parts, kDirFlags, error);
    if (!dir)
        return std::nullopt;
    auto state = std::make_shared<DirHandle::State>();
    state->dir = std::move(*dir);
    state->path = m_root.path() + QLatin1Char('/') + parts.join(QLatin1Char('/'));
    return DirHandle(std::move(state));
}

std::optional<FsStat> BeneathRoot::stat(const QStringList& parts, int* error) const
{
    const std::optional<FsFile> file = openFromRoot(m_root, parts, kStatFlags, error);
    if (!file)
        return std::nullopt;
    struct stat st;
    if (::fstat(file->fd(), &st) != 0) {
        setError(error, errno);
        return std::nullopt;
    }
    return toStat(st);
}

std::optional<FsFile> BeneathRoot::openRegularFile(const QStringList& parts, qint64* size, int* error) const
{
    if (parts.isEmpty()) {
        setError(error, ENOENT);
        return std::nullopt;
    }
    std::optional<FsFile> opened = openFromRoot(m_root, parts, kReadFlags, error);
    if (!opened)
        return std::nullopt;
    FsFile file = std::move(*opened);
    struct stat st;
    if (::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
        setError(error, EINVAL);
        return std::nullopt;
    }
    // Opened without waiting; reads of a regular file never wait anyway, and
    // a blocking descriptor is what a sendfile answer expects.
    ::fcntl(file.fd(), F_SETFL, ::fcntl(file.fd(), F_GETFL) & ~O_NONBLOCK);
    *size = st.st_size;
    return file;
}

bool BeneathRoot::list(const QStringList& parts, const EntrySink& sink) const
{
    std::optional<FsFile> folder = openFromRoot(m_root, parts, kDirFlags, nullptr);
    if (!folder)
        return false;
    const int fd = folder->release();
    DIR* stream = ::fdopendir(fd);
    if (!stream) {
        ::close(fd);
        return false;
    }
    QStringList linkParts = parts;
    linkParts.append(QString());
    while (const dirent* entry = ::readdir(stream)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        struct stat st;
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        FsStat status = toStat(st);
        if (S_ISLNK(st.st_mode)) {
            linkParts.last() = QFile::decodeName(name);
            const std::optional<FsStat> target = stat(linkParts);
            if (!target)
                continue;
            status = *target;
        }
        if (status.type == FsStat::Type::Other)
            continue;
        Entry out;
        out.name = std::string_view(name);
        out.isDir = status.type == FsStat::Type::Dir;
        out.size = status.size;
        out.mtimeMs = status.mtimeMs;
        sink(out);
    }
    ::closedir(stream);
    return true;
}
