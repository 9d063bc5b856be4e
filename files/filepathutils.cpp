/*
 * Cuts paths at their last separator as plain text, without asking the file system.
 */
#include "files/filepathutils.h"

#include <QDir>

namespace {
qsizetype lastSeparator(const QString& path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}
}

QString FilePathUtils::getFilename(const QString& path)
{
    return path.mid(lastSeparator(path) + 1);
}

QString FilePathUtils::getFileDir(const QString& path)
{
    // On Windows only a backslash counts here: "C:/a/b.txt" comes back whole, while getFileDirV2
    // gives "C:/a".
    const qsizetype at = path.lastIndexOf(QDir::separator());
    return at < 0 ? path : path.left(at);
}

QString FilePathUtils::getFileDirV2(const QString& path)
{
    const qsizetype at = lastSeparator(path);
    return at < 0 ? path : path.left(at);
}
