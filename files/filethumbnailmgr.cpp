/*
 * Picks type icons by file extension and keeps the map from cache keys to thumbnail files.
 * Subclasses supply the key for a uri and fill the map through store; lookups check the disk each
 * time, so an entry never outlives its file unnoticed.
 */
#include "files/filethumbnailmgr.h"

#include "files/filetypeutils.h"
#include "files/fileutils.h"

#include <QFile>

FileThumbnailMgr::FileIconKind FileThumbnailMgr::fileIconKind(const FileUri& uri)
{
    return fileIconKind(uri.getFilename());
}

FileThumbnailMgr::FileIconKind FileThumbnailMgr::fileIconKind(const QString& fileName)
{
    // The list must hold the name: isXxxType is true for an empty list, which would make
    // everything a video.
    const QStringList name { fileName };
    const std::pair<const QSet<QString>&, FileIconKind> kinds[] = {
        { FileTypeUtils::videoSet(), FileIconKind::Video },
        { FileTypeUtils::audioSet(), FileIconKind::Audio },
        { FileTypeUtils::archiveSet(), FileIconKind::Archive },
        { FileTypeUtils::wordSet(), FileIconKind::Word },
        { FileTypeUtils::sheetSet(), FileIconKind::Sheet },
        { FileTypeUtils::slidesSet(), FileIconKind::Slides },
        { FileTypeUtils::csvSet(), FileIconKind::Csv },
        { FileTypeUtils::pdfSet(), FileIconKind::Pdf },
        { FileTypeUtils::textSet(), FileIconKind::Text },
    };
    for (const auto& [set, kind] : kinds) {
        if (FileTypeUtils::isXxxType(name, set))
            return kind;
    }
    // Reached by images too, as their set is not in the table, and by names without a dot.
    return FileIconKind::Other;
}

bool FileThumbnailMgr::needGetFileThumbFile(const FileUri& uri)
{
    return FileTypeUtils::isImg({ uri.getFilename() });
}

std::optional<QString> FileThumbnailMgr::cachedPath(const QString& key)
{
    const auto it = m_cache.constFind(key);
    if (it == m_cache.constEnd())
        return std::nullopt;
    if (FileUtils::isFileExistSync(*it))
        return *it;
    m_cache.remove(key);
    return std::nullopt;
}

std::optional<QString> FileThumbnailMgr::getThumbFilepathCache(const FileUri& uri)
{
    if (!uri.isValid())
        return std::nullopt;
    return cachedPath(cacheKey(uri));
}

QCoro::Task<> FileThumbnailMgr::clearCacheFiles()
{
    // The entries themselves stay in the map; cachedPath drops each one when it is next asked for
    // and its file is gone.
    for (const QString& path : std::as_const(m_cache))
        QFile::remove(path);
    co_return;
}
