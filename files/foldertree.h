#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a folder holds, as paths relative to it: the folders parents first,
// then the files. Built from this device's folder for an upload, or from a
// peer's listings for a download.
struct FolderTree
{
    struct File
    {
        QStringList parts;
        qint64 size = 0;
    };

    // A peer's tree or a folder of links could be endless: deeper or larger
    // than this is refused rather than followed.
    static constexpr int kMaxDepth = 64;
    static constexpr int kMaxEntries = 500000;

    QList<QStringList> folders;
    QList<File> files;

    qint64 totalBytes() const;
    bool full() const { return folders.size() + files.size() >= kMaxEntries; }

    // The tree below `folder` on this device. Links are followed only while
    // they stay beneath it (a link that leads out, or nowhere, is left out),
    // and each real folder is entered once, so a link to a parent does not
    // loop. Names that are not valid UTF-8 are left out. None when the
    // folder cannot be opened or the tree is too deep or too large.
    static std::optional<FolderTree> scanLocal(const QString& folder);
};
