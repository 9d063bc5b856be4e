/*
 * Walks a folder with QDirIterator, hidden and system entries included, and hands the sink those
 * that exist and, if they are links, resolve to a place within realRoot.
 */
#include "files/folderscanner.h"

#include "core/pathcontainment.h"

#include <QDirIterator>
#include <QFileInfo>

bool FolderScanner::scan(const QString& folder, const QString& realRoot, const Sink& sink)
{
    if (!QFileInfo(folder).isDir())
        return false;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // For a link this asks about its target, so dangling links end here.
        if (!info.exists())
            continue;
        if (info.isSymLink() && !PathContainment::isWithin(realRoot, info.canonicalFilePath()))
            continue;
        // Must stay alive until the sink returns, because item.name only points into it.
        const QByteArray name = info.fileName().toUtf8();
        FolderEntry item;
        item.name = std::string_view(name.constData(), size_t(name.size()));
        item.isDir = info.isDir();
        if (!item.isDir) {
            item.size = info.size();
            item.mtimeMs = info.lastModified().toMSecsSinceEpoch();
        }
        sink(item);
    }
    return true;
}
