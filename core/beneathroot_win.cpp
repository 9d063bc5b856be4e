/*
 * Reaches entries beneath a root folder by opening a handle on each folder of the way down and
 * keeping the whole chain open. BeneathRoot resolves and opens the root once; its openDir passes
 * the path components to walk(), and stat, openRegularFile and list go through openDir before they
 * look at a name. The DirHandle that comes out does the work on single names inside its folder:
 * create, rename, remove. Windows error codes become errno values in errnoOf, and statOf decides
 * from an open handle what an entry is.
 */
#include "core/beneathroot.h"

#include "core/tempfilenames.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>

// Windows has no openat: paths are walked one component at a time, each
// folder opened and held without FILE_SHARE_DELETE, so that no folder on the
// way can be renamed, removed or replaced by a link while the handle lives;
// work by path beneath a held folder then reaches that very folder. Reparse
// points (links, junctions) are not followed at all.

struct DirHandle::State
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    QString path;
    // The folders above, held as long as this one is.
    std::shared_ptr<const State> parent;

    // The body runs before the members are destroyed, so a folder's own handle closes before its
    // hold on `parent` is dropped: a chain is released from the deepest folder upwards.
    ~State()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

namespace {
std::wstring native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// Codes not listed end as EIO, for instance the one RemoveDirectoryW gives for a folder that is
// not empty.
int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    default:
        return EIO;
    }
}

// BACKUP_SEMANTICS is what lets CreateFileW open a folder at all. OPEN_REPARSE_POINT opens a link
// itself instead of its target, so that statOf can recognise it.
HANDLE openEntry(const QString& path, DWORD access, DWORD share)
{
    return CreateFileW(native(path).c_str(), access, share, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// `error` must not be null here, unlike in setError. The handle stays the caller's to close.
std::optional<FsStat> statOf(HANDLE handle, int* error)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
        *error = errnoOf(GetLastError());
        return std::nullopt;
    }
    FsStat out;
    // Tested before the directory bit, because a junction carries both attributes and would
    // otherwise pass as a folder that walk() steps into.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        out.type = FsStat::Type::Other;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        out.type = FsStat::Type::Dir;
    else
        out.type = GetFileType(handle) == FILE_TYPE_DISK ? FsStat::Type::File : FsStat::Type::Other;
    // Two 32-bit halves make one value: high 1 and low 5 give 4294967301.
    out.size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const qint64 ticks
        = (qint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    // FILETIME counts 100 ns steps from 1601, so 10000 of them are a millisecond; the constant
    // moves the start to 1970. 116444736000000000 ticks become 11644473600000 ms and so 0.
    out.mtimeMs = ticks / 10000 - 11644473600000LL;
    out.device = info.dwVolumeSerialNumber;
    // The file index identifies a file only within its volume, so it is to be compared together
    // with `device`.
    out.inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return out;
}

void setError(int* error, int value)
{
    if (error)
        *error = value;
}

// The folder at `parts`, every folder on the way held.
std::shared_ptr<const DirHandle::State> walk(
    const std::shared_ptr<const DirHandle::State>& root, const QStringList& parts, int* error)
{
    // With no parts the loop does not run and the caller shares the root's own state.
    std::shared_ptr<const DirHandle::State> at = root;
    for (const QString& part : parts) {
        auto next = std::make_shared<DirHandle::State>();
        next->path = at->path + QLatin1Char('/') + part;
        next->parent = at;
        next->handle = openEntry(next->path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (next->handle == INVALID_HANDLE_VALUE) {
            setError(error, errnoOf(GetLastError()));
            return nullptr;
        }
        int statError = 0;
        const std::optional<FsStat> status = statOf(next->handle, &statError);
        if (!status || status->type != FsStat::Type::Dir) {
            // A link on the way gives EXDEV, a plain file ENOTDIR; when the status could not be
            // read, statOf's error is passed on. Returning drops `next`, which closes its handle.
            setError(error, status ? (status->type == FsStat::Type::Other ? EXDEV : ENOTDIR) : statError);
            return nullptr;
        }
        // The previous folder stays open, since `next->parent` already shares it.
        at = std::move(next);
    }
    return at;
}
}

FsFile& FsFile::operator=(FsFile&& other) noexcept
{
    // Without this test a self-assignment would close the descriptor it is about to keep.
    if (this != &other) {
        if (m_fd >= 0)
            _close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

FsFile::~FsFile()
{
    // Closing a descriptor made by _open_osfhandle closes the Windows handle beneath it too, so
    // CloseHandle must not be called for it as well.
    if (m_fd >= 0)
        _close(m_fd);
}

DirHandle::DirHandle(std::shared_ptr<const State> state)
    : m_state(std::move(state))
{
}

QString DirHandle::path() const
{
    return m_state ? m_state->path : QString();
}

// Needs a handle that has a state. Any failure gives none, without its reason. An empty name
// stands for the folder itself, which BeneathRoot::stat uses for the root.
std::optional<FsStat> DirHandle::entryStat(const QString& name) const
{
    const HANDLE handle = openEntry(m_state->path + QLatin1Char('/') + name, FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    int error = 0;
    std::optional<FsStat> status = statOf(handle, &error);
    CloseHandle(handle);
    return status;
}

int DirHandle::makeDir(const QString& name) const
{
    return CreateDirectoryW(native(m_state->path + QLatin1Char('/') + name).c_str(), nullptr)
        ? 0
        : errnoOf(GetLastError());
}

// MOVEFILE_COPY_ALLOWED is not given, so a move to another volume fails with EXDEV instead of
// turning into a copy.
int DirHandle::rename(const QString& name, const DirHandle& to, const QString& newName, bool replace) const
{
    // MoveFileEx renames a link itself, never its target; without
    // REPLACE_EXISTING it refuses an existing entry, but lets a change of
    // case of the same entry through.
    const DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
    return MoveFileExW(native(m_state->path + QLatin1Char('/') + name).c_str(),
               native(to.m_state->path + QLatin1Char('/') + newName).c_str(), flags)
        ? 0
        : errnoOf(GetLastError());
}

// Works depth first and stops at the first failure; what was removed before that stays removed.
int DirHandle::removeTree(const QString& name) const
{
    const QString path = m_state->path + QLatin1Char('/') + name;
    const std::optional<FsStat> status = entryStat(name);
    if (!status)
        return ENOENT;
    // A link or junction goes by its name, never what it leads to.
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    if (status->type == FsStat::Type::Dir && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        int error = 0;
        auto held = walk(m_state, { name }, &error);
        if (!held)
            return error;
        const DirHandle folder(held);
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            const int child = folder.removeTree(it.fileName());
            // ENOENT means that the child went away in the meantime, which is the result wanted
            // anyway.
            if (child != 0 && child != ENOENT)
                return child;
        }
        held.reset();
        return RemoveDirectoryW(native(path).c_str()) ? 0 : errnoOf(GetLastError());
    }
    // A link to a folder has the directory attribute itself and is removed by RemoveDirectoryW;
    // DeleteFileW, used for the rest, refuses it.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return RemoveDirectoryW(native(path).c_str()) ? 0 : errnoOf(GetLastError());
    return DeleteFileW(native(path).c_str()) ? 0 : errnoOf(GetLastError());
}

std::optional<DirHandle::NewFile> DirHandle::createTempFile(const QString& hint, int* error) const
{
    // Eight name clashes in a row end the search, and the caller gets EEXIST.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString name = TempFileNames::make(hint);
        // CREATE_NEW checks for the name and creates the file in one step, so two writers can
        // never end up with the same file.
        const HANDLE handle = CreateFileW(native(m_state->path + QLatin1Char('/') + name).c_str(),
            GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            // On success the descriptor owns the handle. _O_BINARY keeps the runtime from
            // translating line ends in the content.
            const int fd = _open_osfhandle(intptr_t(handle), _O_RDWR | _O_BINARY);
            if (fd < 0) {
                CloseHandle(handle);
                break;
            }
            return NewFile { FsFile(fd), name };
        }
        // Only a clash is cured by another name; a denied access, say, would meet the next name
        // just as well.
        if (GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    setError(error, errnoOf(GetLastError()));
    return std::nullopt;
}

// Looks at this folder alone, not at those beneath it, and returns how many files it could open
// for deletion.
int removeStaleTempFiles(const DirHandle& folder)
{
    int removed = 0;
    QDirIterator it(folder.state()->path, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        if (!TempFileNames::matches(it.fileName()))
            continue;
        // Shared with nobody: refused while its writer still has it open.
        const HANDLE handle = CreateFileW(native(it.filePath()).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
            FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        // Closing is what deletes the file, through FILE_FLAG_DELETE_ON_CLOSE.
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            ++removed;
        }
    }
    return removed;
}

std::optional<QString> DirHandle::nameTempFile(int, const QString&, int* error) const
{
    // createTempFile always names its files here.
    setError(error, ENOTSUP);
    return std::nullopt;
}

BeneathRoot::BeneathRoot(const QString& folder)
{
    auto state = std::make_shared<DirHandle::State>();
    state->path = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist. On this return and the next,
    // m_root stays without a state.
    if (state->path.isEmpty())
        return;
    // Not opened through openEntry: a reparse point at the root itself is followed, while those
    // beneath it are refused.
    state->handle = CreateFileW(native(state->path).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (state->handle == INVALID_HANDLE_VALUE)
        return;
    m_root = DirHandle(std::move(state));
}

// Each part must be one plain name, such as PathContainment::splitRelative yields, because walk()
// joins the parts as they are. `error` may be null.
std::optional<DirHandle> BeneathRoot::openDir(const QStringList& parts, int* error) const
{
    if (!isOpen()) {
        setError(error, ENOENT);
        return std::nullopt;
    }
    auto state = walk(m_root.m_state, parts, error);
    if (!state)
        return std::nullopt;
    return DirHandle(std::move(state));
}

std::optional<FsStat> BeneathRoot::stat(const QStringList& parts, int* error) const
{
    if (parts.isEmpty())
        return isOpen() ? m_root.entryStat(QString()) : std::nullopt;
    // For {"a", "b"} this opens "a", and "b" is then looked up inside it.
    const std::optional<DirHandle> parent = openDir(parts.mid(0, parts.size() - 1), error);
    if (!parent)
        return std::nullopt;
    std::optional<FsStat> status = parent->entryStat(parts.last());
    if (!status)
        setError(error, ENOENT);
    else if (status->type == FsStat::Type::Other)
        setError(error, EXDEV);
    // A link is reported as EXDEV, the same answer walk() gives for one in the middle of a path.
    return status && status->type != FsStat::Type::Other ? status : std::nullopt;
}

// `size` must not be null; it is written only on success.
std::optional<FsFile> BeneathRoot::openRegularFile(const QStringList& parts, qint64* size, int* error) const
{
    if (parts.isEmpty()) {
        setError(error, ENOENT);
        return std::nullopt;
    }
    const std::optional<DirHandle> parent = openDir(parts.mid(0, parts.size() - 1), error);
    if (!parent)
        return std::nullopt;
    const HANDLE handle = openEntry(parent->path() + QLatin1Char('/') + parts.last(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (handle == INVALID_HANDLE_VALUE) {
        setError(error, errnoOf(GetLastError()));
        return std::nullopt;
    }
    int statError = 0;
    // The type and size come from the handle that will be read, not from a second look at the
    // path, so they describe the very file returned.
    const std::optional<FsStat> status = statOf(handle, &statError);
    // openEntry opens folders and links as well, so they are turned away here, as EINVAL. Until a
    // descriptor takes the handle over, it has to be closed by hand.
    const int fd = status && status->type == FsStat::Type::File
        ? _open_osfhandle(intptr_t(handle), _O_RDONLY | _O_BINARY)
        : -1;
    if (fd < 0) {
        CloseHandle(handle);
        setError(error, EINVAL);
        return std::nullopt;
    }
    *size = status->size;
    return FsFile(fd);
}

// False means that the folder could not be opened. Links, and entries gone before entryStat
// reaches them, are left out silently.
bool BeneathRoot::list(const QStringList& parts, const EntrySink& sink) const
{
    const std::optional<DirHandle> folder = openDir(parts);
    if (!folder)
        return false;
    QDirIterator it(folder->path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const std::optional<FsStat> status = folder->entryStat(it.fileName());
        if (!status || status->type == FsStat::Type::Other)
            continue;
        // Held in a local because the view below points into its bytes, which must outlive the
        // call to sink.
        const QByteArray name = it.fileName().toUtf8();
        Entry entry;
        entry.name = std::string_view(name.constData(), size_t(name.size()));
        entry.isDir = status->type == FsStat::Type::Dir;
        entry.size = status->size;
        entry.mtimeMs = status->mtimeMs;
        sink(entry);
    }
    return true;
}
