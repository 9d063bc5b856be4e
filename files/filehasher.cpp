/*
 * Computes SHA-256 digests of open files and remembers them per file version. sha256() looks among
 * finished digests, then among running computations, and only then starts a worker thread, so
 * requests for the same version share one read. The worker touches neither map; the coroutine
 * updates both after the wait.
 */
#include "files/filehasher.h"

#include "core/beneathroot.h"
#include "files/sha256stream.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <sys/stat.h>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

#include <vector>

namespace {
constexpr qsizetype kChunk = 1024 * 1024;

#ifdef Q_OS_WIN
qint64 readAt(int fd, char* buffer, qint64 size, qint64 offset)
{
    // This moves the descriptor's own position, so reads on one descriptor must not overlap; pread
    // below leaves the position alone.
    if (_lseeki64(fd, offset, SEEK_SET) < 0)
        return -1;
    return _read(fd, buffer, unsigned(size));
}
#else
qint64 readAt(int fd, char* buffer, qint64 size, qint64 offset)
{
    qint64 got;
    do
        got = ::pread(fd, buffer, size_t(size), off_t(offset));
    while (got < 0 && errno == EINTR);
    return got;
}
#endif
}

std::optional<FileVersion> FileVersion::of(int fd)
{
#ifdef Q_OS_WIN
    struct _stat64 st;
    if (_fstat64(fd, &st) != 0)
        return std::nullopt;
    const qint64 mtimeNs = qint64(st.st_mtime) * 1000000000;
#else
    struct stat st;
    // Only regular files have a version here; a folder or a pipe gives none.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
#ifdef Q_OS_MACOS
    const qint64 mtimeNs = qint64(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
    const qint64 mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
#endif
    return FileVersion { quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), mtimeNs };
}

QByteArray FileVersion::tag() const
{
    // Size 255, mtime 16 ns and inode 10 give "ff-10-a". The device is not part of it, so sha256()
    // puts that in front for its key.
    return QByteArray::number(size, 16) + '-' + QByteArray::number(mtimeNs, 16) + '-'
        + QByteArray::number(inode, 16);
}

std::optional<QByteArray> FileHasher::sha256Of(int fd)
{
    Sha256Stream hash;
    std::vector<char> buffer(static_cast<size_t>(kChunk));
    qint64 offset = 0;
    for (;;) {
        const qint64 got = readAt(fd, buffer.data(), kChunk, offset);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        if (!hash.add(buffer.data(), got))
            return std::nullopt;
        // A short read only advances by what arrived; the loop ends at a read of 0 bytes, not at a
        // partly filled buffer.
        offset += got;
    }
    QByteArray hex = hash.hexDigest();
    if (hex.isEmpty())
        return std::nullopt;
    return hex;
}

std::optional<QByteArray> FileHasher::sha256OfPath(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The descriptor belongs to file and closes with it, so hashing has to finish before this
    // returns.
    return sha256Of(file.handle());
}

QCoro::Task<std::optional<QByteArray>> FileHasher::sha256(FsFile opened)
{
    auto file = std::make_shared<FsFile>(std::move(opened));
    const std::optional<FileVersion> version = FileVersion::of(file->fd());
    if (!version)
        co_return std::nullopt;
    const QByteArray key = QByteArray::number(version->device, 16) + ':' + version->tag();
    if (const auto cached = m_cache.constFind(key); cached != m_cache.constEnd())
        co_return *cached;
    QFuture<std::optional<QByteArray>> running = m_running.value(key);
    if (!m_running.contains(key)) {
        // The worker owns the handle until it is done, so the file stays
        // readable even when the request that asked has gone.
        running = QtConcurrent::run([file, version]() -> std::optional<QByteArray> {
            std::optional<QByteArray> hash = sha256Of(file->fd());
            // Rewritten while it was read: the hash belongs to no version.
            if (FileVersion::of(file->fd()) != version)
                return std::nullopt;
            return hash;
        });
        m_running.insert(key, running);
    }
    // Taken before the wait: if m_life has expired afterwards, the digest is still returned but no
    // member may be touched.
    const std::weak_ptr<const void> life = m_life;
    const std::optional<QByteArray> hash = co_await running;
    if (life.expired())
        co_return hash;
    // Removed after a failure too, so a later request computes again. Several waiters may resume
    // for one key, hence the contains() check before inserting.
    m_running.remove(key);
    if (hash && !m_cache.contains(key)) {
        // A full cache is emptied at once; dropped digests are computed again when asked for.
        if (m_cache.size() >= kMaxCached)
            m_cache.clear();
        m_cache.insert(key, *hash);
    }
    co_return hash;
}
