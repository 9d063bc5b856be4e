/*
 * Splits and joins storage-space addresses as text. The first colon ends the space id; later
 * colons belong to the path. Nothing is normalised or looked up on disk.
 */
#include "files/fileuri.h"

#include "files/filepathutils.h"
#include "files/savediritem.h"

bool FileUri::isValid() const
{
    return m_uri.indexOf(QLatin1Char(':')) > 0;
}

QString FileUri::getDiskId() const
{
    return isValid() ? m_uri.left(m_uri.indexOf(QLatin1Char(':'))) : QString();
}

QString FileUri::pathPart() const
{
    const qsizetype colon = m_uri.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : m_uri.mid(colon + 1);
}

bool FileUri::isRootDir() const
{
    // The path part, not the text's end: "sd:/a/C:" names an entry "C:".
    const QString part = pathPart();
    // A text without a colon also has an empty path part, so validity is tested as well.
    return isValid() && (part.isEmpty() || part == QLatin1String("/"));
}

FileUri FileUri::getParent() const
{
    if (isRootDir())
        return *this;
    const qsizetype colon = m_uri.indexOf(QLatin1Char(':'));
    const qsizetype slash = m_uri.lastIndexOf(QLatin1Char('/'));
    // "sd:/a/b.txt" gives "sd:/a" and "sd:/a" gives "sd:"; a text without a colon gives an empty
    // uri.
    if (colon < 0 || slash <= colon)
        return FileUri(m_uri.left(colon + 1));
    return FileUri(m_uri.left(slash));
}

QString FileUri::getFilename() const
{
    const QString part = pathPart();
    return part.isEmpty() ? QString() : FilePathUtils::getFilename(part);
}

FileUri FileUri::child(const QString& name) const
{
    // "sd:" and "sd:/" both give "sd:/a" for the name "a".
    return FileUri(m_uri.endsWith(QLatin1Char('/')) ? m_uri + name : m_uri + QLatin1Char('/') + name);
}

std::optional<FileUri> FileUri::fromPath(const QString& path, const QList<SaveDirItem>& spaces)
{
    for (const SaveDirItem& space : spaces) {
        const QString folder = space.getPath();
        const qsizetype at = path.indexOf(folder);
        // An empty folder text would be found at position 0 of every path, so it is skipped
        // explicitly.
        if (folder.isEmpty() || at < 0)
            continue;
        return FileUri(space.sdId + QLatin1Char(':') + QString(path).remove(at, folder.size()));
    }
    return std::nullopt;
}
