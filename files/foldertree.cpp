/*
 * Builds the tree of a local folder breadth first: each folder taken from the queue is listed, its
 * files are recorded, and its subfolders are recorded and queued. That order puts parents before
 * their children, which lets a caller create the folders in sequence. A failed listing or an
 * exceeded limit gives no tree at all rather than a partial one.
 */
#include "files/foldertree.h"

#include "core/beneathroot.h"

#include <QSet>

#include <utility>

qint64 FolderTree::totalBytes() const
{
    qint64 sum = 0;
    for (const File& file : files)
        sum += file.size;
    return sum;
}

std::optional<FolderTree> FolderTree::scanLocal(const QString& folder)
{
    const BeneathRoot root(folder);
    if (!root.isOpen())
        return std::nullopt;
    FolderTree tree;
    // Device and inode together, since an inode number is unique only within its file system.
    QSet<std::pair<quint64, quint64>> seen;
    // The same real folder reached twice (through a link inside the tree) is
    // entered only the first time.
    auto firstVisit = [&](const QStringList& parts) {
        const std::optional<FsStat> status = root.stat(parts);
        if (!status || status->type != FsStat::Type::Dir)
            return false;
        const std::pair<quint64, quint64> identity { status->device, status->inode };
        if (seen.contains(identity))
            return false;
        seen.insert(identity);
        return true;
    };
    // Marks the top folder as seen, so that a link back to it is not entered.
    if (!firstVisit({}))
        return std::nullopt;
    QList<QStringList> pending { QStringList() };
    while (!pending.isEmpty()) {
        const QStringList dir = pending.takeFirst();
        // The depth is the number of parts: a folder 64 levels down is still listed, one at 65
        // refuses the whole tree.
        if (dir.size() > kMaxDepth)
            return std::nullopt;
        QList<QStringList> subfolders;
        const bool listed = root.list(dir, [&](const BeneathRoot::Entry& entry) {
            // Malformed bytes become replacement characters here, so the conversion back no longer
            // matches the original.
            const QString name = QString::fromUtf8(entry.name.data(), qsizetype(entry.name.size()));
            // Not valid UTF-8: nothing could name it again.
            if (name.toUtf8() != QByteArray(entry.name.data(), qsizetype(entry.name.size())))
                return;
            QStringList parts = dir;
            parts.append(name);
            if (entry.isDir)
                subfolders.append(std::move(parts));
            else
                tree.files.append(File { std::move(parts), entry.size });
        });
        if (!listed)
            return std::nullopt;
        for (QStringList& sub : subfolders) {
            if (!firstVisit(sub))
                continue;
            tree.folders.append(sub);
            pending.append(std::move(sub));
        }
        // Checked once per folder, after its entries were added; reaching kMaxEntries exactly
        // already refuses the tree.
        if (tree.full())
            return std::nullopt;
    }
    return tree;
}
