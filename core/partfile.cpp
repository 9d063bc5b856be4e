#include "core/partfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

PartFile::PartFile(QString targetPath)
    : m_targetPath(std::move(targetPath))
{
}

PartFile::~PartFile()
{
    m_file.close();
    if (!m_committed && !m_tempPath.isEmpty())
        QFile::remove(m_tempPath);
}

QString PartFile::tempName(const QString& targetName)
{
    return QStringLiteral(".%1.%2.part")
        .arg(targetName)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

bool PartFile::open(QString* error)
{
    const QFileInfo target(m_targetPath);
    if (!QDir().mkpath(target.absolutePath())) {
        *error = QStringLiteral("cannot create folder ") + target.absolutePath();
        return false;
    }
    if (openUnnamed() || openNamed())
        return true;
    *error = QStringLiteral("cannot create a file in ") + target.absolutePath() + QStringLiteral(": ")
        + m_file.errorString();
    return false;
}

bool PartFile::openUnnamed()
{
#if defined(Q_OS_LINUX) && defined(O_TMPFILE)
    const QByteArray folder = QFile::encodeName(QFileInfo(m_targetPath).absolutePath());
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return false; // the file system has no unnamed files
    // Unbuffered: callers hand over large blocks already.
    if (m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
#endif
    return false;
}

bool PartFile::openNamed()
{
    const QFileInfo target(m_targetPath);
    for (int attempt = 0; attempt < 8; ++attempt) {
        m_file.setFileName(target.absoluteDir().filePath(tempName(target.fileName())));
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            m_tempPath = m_file.fileName();
            return true;
        }
        if (m_file.error() != QFileDevice::OpenError || !m_file.exists())
            break;
    }
    return false;
}

bool PartFile::linkUnnamed(QString* error)
{
#if defined(Q_OS_LINUX)
    const QFileInfo target(m_targetPath);
    const QByteArray fdPath = "/proc/self/fd/" + QByteArray::number(m_file.handle());
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = target.absoluteDir().filePath(tempName(target.fileName()));
        if (::linkat(AT_FDCWD, fdPath.constData(), AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_FOLLOW)
            == 0) {
            m_tempPath = path;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    *error = QStringLiteral("cannot name the file for ") + m_targetPath + QStringLiteral(": ")
        + QString::fromLocal8Bit(strerror(errno));
#else
    *error = QStringLiteral("unnamed files are not supported here");
#endif
    return false;
}

bool PartFile::write(const char* data, qint64 size)
{
    return m_file.write(data, size) == size;
}

bool PartFile::commit(QString* error)
{
    if (m_file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot write ") + m_targetPath + QStringLiteral(": ") + m_file.errorString();
        return false;
    }
    if (m_tempPath.isEmpty() && !linkUnnamed(error))
        return false;
    m_file.close();
    // QFile::rename does not replace an existing file; rename(2) and
    // MoveFileEx do, in one step.
    std::error_code code;
    std::filesystem::rename(std::filesystem::path(m_tempPath.toStdU16String()),
        std::filesystem::path(m_targetPath.toStdU16String()), code);
    if (code) {
        *error = QStringLiteral("cannot rename to ") + m_targetPath + QStringLiteral(": ")
            + QString::fromStdString(code.message());
        return false;
    }
    m_committed = true;
    return true;
}
