#pragma once

#include <QList>
#include <QString>

#include <optional>

struct SaveDirItem;

// The address of a file or folder as peers see it: a storage-space id, ":",
// and a "/"-separated path inside the space ("sd:", "sd:/", "sd:/a/b.txt").
// Only text operations live here; resolving to a local path is FileMgr's.
class FileUri
{
public:
    FileUri() = default;
    explicit FileUri(QString uri)
        : m_uri(std::move(uri))
    {
    }

    const QString& uri() const { return m_uri; }

    // Has a ":" that is not its first character.
    bool isValid() const;
    // Text before the first ":"; "" when invalid.
    QString getDiskId() const;
    // Everything after the first ":".
    QString pathPart() const;
    bool isRootDir() const;
    FileUri getParent() const;
    // Last component of the path part (after "/" or backslash).
    QString getFilename() const;
    // The uri of an entry named `name` inside this folder.
    FileUri child(const QString& name) const;

    // The first space whose canonical folder occurs in `path` (which uses
    // forward slashes), with that occurrence removed.
    static std::optional<FileUri> fromPath(const QString& path, const QList<SaveDirItem>& spaces);

    bool operator==(const FileUri&) const = default;

private:
    QString m_uri;
};
