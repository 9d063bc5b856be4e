/*
 * Writes a file under a temporary name and moves it over the target at the end. The calls go open,
 * write as often as needed, then commit; the destructor removes the temporary file unless commit
 * succeeded.
 */
#include "peers/partfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

PartFile::PartFile(QString targetPath)
    : m_targetPath(std::move(targetPath))
{
}

PartFile::~PartFile()
{
    // An empty file name means open was not called or failed, so there is no file of this object
    // to remove.
    if (m_committed || m_file.fileName().isEmpty())
        return;
    m_file.close();
    m_file.remove();
}

bool PartFile::open(QString* error)
{
    const QFileInfo target(m_targetPath);
    if (!QDir().mkpath(target.absolutePath())) {
        *error = QStringLiteral("cannot create folder ") + target.absolutePath();
        return false;
    }
    // NewOnly makes open fail on an existing file instead of truncating it. Only that case is
    // worth another random name; other errors end the loop. For "a.txt" and the random number 0x1f
    // the name is ".a.txt.0000001f.part".
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString name = QStringLiteral(".%1.%2.part")
                                 .arg(target.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        m_file.setFileName(target.absoluteDir().filePath(name));
        // Unbuffered: curl hands over large blocks already.
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return true;
        if (m_file.error() != QFileDevice::OpenError || !m_file.exists())
            break;
    }
    *error
        = QStringLiteral("cannot create ") + m_file.fileName() + QStringLiteral(": ") + m_file.errorString();
    // Cleared after the message has used it, so that the destructor does not delete a file this
    // object did not create.
    m_file.setFileName(QString());
    return false;
}

bool PartFile::write(const char* data, qint64 size)
{
    // A short write counts as a failure, too.
    return m_file.write(data, size) == size;
}

bool PartFile::commit(QString* error)
{
    // Closed before the rename, so that an error on closing still leaves the old target in place.
    m_file.close();
    if (m_file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot write ") + m_file.fileName() + QStringLiteral(": ")
            + m_file.errorString();
        return false;
    }
    // QFile::rename does not replace an existing file; rename(2) and
    // MoveFileEx do, in one step.
    std::error_code code;
    std::filesystem::rename(std::filesystem::path(m_file.fileName().toStdU16String()),
        std::filesystem::path(m_targetPath.toStdU16String()), code);
    if (code) {
        *error = QStringLiteral("cannot rename to ") + m_targetPath + QStringLiteral(": ")
            + QString::fromStdString(code.message());
        return false;
    }
    m_committed = true;
    return true;
}
