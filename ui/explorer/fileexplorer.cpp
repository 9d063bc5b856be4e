#include "ui/explorer/fileexplorer.h"

#include "files/filemgr.h"

#include <algorithm>

FileExplorer::FileExplorer(FileUri currentDir)
    : m_currentDir(std::move(currentDir))
{
}

void FileExplorer::applyListing(quint64 ticket, QList<FileItem> list)
{
    if (ticket < m_listingApplied)
        return;
    m_listingApplied = ticket;
    m_fileList = std::move(list);
}

QList<DirItem> FileExplorer::getDirItemList() const
{
    QList<DirItem> entries;
    if (isCurRootDir())
        return entries;
    QString text = FileMgr::canonicalizeUri(m_currentDir.uri());
    for (;;) {
        entries.append(DirItem { FileUri(text) });
        const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        text.truncate(slash);
    }
    std::reverse(entries.begin(), entries.end());
    return entries;
}
