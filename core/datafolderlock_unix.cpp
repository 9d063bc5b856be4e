/*
 * Takes an exclusive flock on a file in the data folder in the constructor and gives it up by
 * closing the descriptor in the destructor; failure is told through members, not by an exception.
 */
#include "core/datafolderlock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

DataFolderLock::DataFolderLock(const QString& folder)
{
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QLatin1String(kFileName)));
    // Never through a link: whoever could place one could make us lock (or
    // create) a file elsewhere.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("cannot open %1: %2")
                      .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // LOCK_NB makes a lock that is already taken fail at once with EWOULDBLOCK instead of waiting
    // for its holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_heldByAnother = errno == EWOULDBLOCK;
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return;
    }
    m_handle = fd;
}

DataFolderLock::~DataFolderLock()
{
    if (m_handle >= 0)
        ::close(int(m_handle));
}
