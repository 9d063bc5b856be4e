#pragma once

#include "files/folderscanner.h"

#include <QByteArray>
#include <QString>

// Writes the JSON array of a folder's FileItem objects as entries arrive:
// folders first, then the rest, each group in arrival order. A listing of
// 100,000 entries costs a fraction of what building a JSON document would.
class FileItemJsonWriter
{
public:
    // folderUri: the listed folder's uri text.
    explicit FileItemJsonWriter(const QString& folderUri);

    void add(const FolderEntry& entry);
    // The array text between `before` and `after`, so that a caller can put
    // it into a larger document without copying it again.
    QByteArray finish(QByteArrayView before = {}, QByteArrayView after = {});

    // Appends `utf8` (valid UTF-8) as a JSON string, quotes included.
    static void appendString(QByteArray& out, std::string_view utf8);

private:
    static void appendEscaped(QByteArray& out, std::string_view utf8);

    // Opening quote and the folder's uri with its trailing "/", escaped.
    QByteArray m_uriPrefix;
    QByteArray m_dirs;
    QByteArray m_files;
};
