/*
 * Holds what local and remote explorers share: the current folder and its sorted listing. A
 * subclass takes a ticket when it asks for a listing and hands the result to applyListing, which
 * drops late ones and sorts the others for display. Deleting several entries builds on the
 * subclass's deleteFile, and the path bar entries are cut from the current URI.
 */
#include "ui/explorer/fileexplorer.h"

#include "files/filemgr.h"

#include <QCollator>

#include <algorithm>
#include <vector>

FileExplorer::FileExplorer(FileUri currentDir)
    : m_currentDir(std::move(currentDir))
{
}

void FileExplorer::applyListing(quint64 ticket, QList<FileItem> list)
{
    // With listings 1 and 2 running, if 2 ends first, m_listingApplied is 2 and listing 1 is
    // dropped as 1 < 2. If 1 ends first, it shows until 2 replaces it.
    if (ticket < m_listingApplied)
        return;
    m_listingApplied = ticket;
    m_fileList = sortedForDisplay(std::move(list));
}

QCoro::Task<ComExeResult<QString>> FileExplorer::deleteFiles(QList<FileItem> items)
{
    std::optional<ComExeResult<QString>> firstFailure;
    for (const FileItem& item : items) {
        ComExeResult<QString> result = co_await deleteFile(item);
        if (!result.isSuccess() && !firstFailure)
            firstFailure = std::move(result);
    }
    co_return firstFailure.value_or(ComExeResult<QString>::ok(QString()));
}

QList<FileItem> FileExplorer::sortedForDisplay(QList<FileItem> list)
{
    // Disks and peers list in no useful order; people look for a name as
    // they read it: folders first, "photo 2" before "photo 10", case aside.
    // The C locale collates by code point, whatever the options say.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The collation key is made once per name, so the sort compares ready keys; index leads back
    // to the item in the list.
    struct Keyed
    {
        bool isDir;
        QCollatorSortKey key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        keyed.push_back({ list[i].isDir, collator.sortKey(list[i].uri.getFilename()), i });
    // Stable, so names with equal keys keep the order of the listing.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.isDir != b.isDir)
            return a.isDir;
        return a.key.compare(b.key) < 0;
    });
    QList<FileItem> sorted;
    sorted.reserve(list.size());
    for (const Keyed& entry : keyed)
        sorted.append(std::move(list[entry.index]));
    return sorted;
}

QList<DirItem> FileExplorer::getDirItemList() const
{
    QList<DirItem> entries;
    if (isCurRootDir())
        return entries;
    QString text = FileMgr::canonicalizeUri(m_currentDir.uri());
    // "a/b/c" gives "a/b/c", "a/b" and "a", and the loop stops when no slash is left. The reverse
    // then puts "a" first.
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
