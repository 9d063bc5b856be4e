#pragma once

#include "files/fileuri.h"

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What local and remote thumbnail managers share: a map from a cache key to
// the thumbnail file that was made for it.
class FileThumbnailMgr
{
public:
    virtual ~FileThumbnailMgr() = default;

    // Which type icon a file without a thumbnail shows.
    enum class FileIconKind { Video, Audio, Archive, Word, Sheet, Slides, Csv, Pdf, Text, Other };
    static FileIconKind fileIconKind(const FileUri& uri);
    static FileIconKind fileIconKind(const QString& fileName);

    // Image files are the only ones that get a thumbnail.
    static bool needGetFileThumbFile(const FileUri& uri);

    // The cached thumbnail while its file exists; a key whose file is gone
    // is dropped.
    std::optional<QString> getThumbFilepathCache(const FileUri& uri);
    // Deletes every file the map names; failures are ignored.
    QCoro::Task<> clearCacheFiles();

protected:
    virtual QString cacheKey(const FileUri& uri) const = 0;
    std::optional<QString> cachedPath(const QString& key);
    void store(const QString& key, const QString& path) { m_cache.insert(key, path); }

private:
    QHash<QString, QString> m_cache;
};
