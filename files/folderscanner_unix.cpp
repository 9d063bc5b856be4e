/*
 * Lists a folder with readdir and takes each entry's status relative to the open descriptor. Links
 * are followed for type, size and time, but are reported only when their real path lies within the
 * root. An entry that fails a check is skipped and the listing goes on; only a folder that cannot
 * be opened makes the scan fail.
 */
#include "files/folderscanner.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {
struct DirCloser
{
    void operator()(DIR* dir) const { closedir(dir); }
};

// A bare prefix match is not enough: for the root "/srv/data" it would also accept
// "/srv/database". The character after the prefix must be the end or a slash, unless the root
// itself ends in one, as "/" does.
bool isWithinReal(const std::string& realRoot, const char* real)
{
    const size_t n = realRoot.size();
    if (std::strncmp(real, realRoot.c_str(), n) != 0)
        return false;
    return real[n] == '\0' || real[n] == '/' || (n > 0 && realRoot[n - 1] == '/');
}
}

bool FolderScanner::scan(const QString& folder, const QString& realRoot, const Sink& sink)
{
    const QByteArray folderBytes = QFile::encodeName(folder);
    const int fd = open(folderBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Owns fd from here on.
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    // fdopendir takes over the descriptor only when it succeeds, so on failure it must be closed
    // here.
    if (!dir) {
        close(fd);
        return false;
    }
    const std::string root = QFile::encodeName(realRoot).toStdString();
    std::string linkPath = folderBytes.toStdString() + '/';
    const size_t linkBase = linkPath.size();
    char real[PATH_MAX];

    while (const dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        const std::string_view nameView(name);
        if (!isValidUtf8(nameView))
            continue;
        bool isLink = entry->d_type == DT_LNK;
        struct stat st;
        // Some file systems do not report the type, so the entry itself is asked, without
        // following it.
        if (entry->d_type == DT_UNKNOWN) {
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            isLink = S_ISLNK(st.st_mode);
        }
        // Without the nofollow flag this describes a link's target; a dangling link fails here and
        // is left out.
        if (fstatat(fd, name, &st, 0) != 0)
            continue;
        if (isLink) {
            linkPath.resize(linkBase);
            linkPath += nameView;
            if (!realpath(linkPath.c_str(), real) || !isWithinReal(root, real))
                continue;
        }
        FolderEntry item;
        item.name = nameView;
        item.isDir = S_ISDIR(st.st_mode);
        if (!item.isDir) {
            item.size = st.st_size;
            item.mtimeMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
        }
        // The name still points into readdir's entry, which the next readdir may overwrite: the
        // sink must copy what it keeps.
        sink(item);
    }
    return true;
}
