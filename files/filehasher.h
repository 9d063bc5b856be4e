#pragma once

#include "core/beneathroot.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Which version of a file an open handle reads: two handles with the same
// version read the same bytes unless someone rewrites the file in place
// without touching its modification time.
struct FileVersion
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;

    static std::optional<FileVersion> of(int fd);
    // "<size>-<mtime ns>-<inode>" in hex: the answer's validator that a
    // resumed download sends back to continue the same version.
    QByteArray tag() const;
    bool operator==(const FileVersion&) const = default;
};

// SHA-256 of files that peers ask about, in lower-case hex. The hashing
// runs on a worker so the loop keeps answering while a large file is read;
// each version is hashed once and remembered, and two asks for the same
// version while it is being hashed share the one computation.
class FileHasher
{
public:
    // None when the file cannot be read or changed while it was read.
    QCoro::Task<std::optional<QByteArray>> sha256(FsFile file);

    // Blocking: streams the whole file from its start (the descriptor's
    // position is not used). For workers and benchmarks.
    static std::optional<QByteArray> sha256Of(int fd);
    static std::optional<QByteArray> sha256OfPath(const QString& path);

private:
    // Versions of files ever asked about; a node serves few enough distinct
    // files that a cap only guards against a peer walking a huge tree.
    static constexpr qsizetype kMaxCached = 4096;

    QHash<QByteArray, QByteArray> m_cache;
    QHash<QByteArray, QFuture<std::optional<QByteArray>>> m_running;
    // Expires with this hasher, which may go while a large file is hashed.
    std::shared_ptr<const int> m_life = std::make_shared<const int>(0);
};
