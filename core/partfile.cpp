/*
 * Collects content in a temporary file and moves it onto the target in commit(). The order is
 * open(), then write() as often as needed, then commit(); without a successful commit() the
 * destructor throws the content away. m_tempDir stays where the temporary file was made while
 * retarget() may change the target, so a commit can cross file systems and then copies instead of
 * renaming. open() and commit() need a non-null error string.
 */
#include "core/partfile.h"

#include "core/tempfilenames.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <cstring>

namespace {
QString errorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A writer killed mid-write leaves its hidden file behind; the first file
// written into a folder in this run clears those of earlier runs.
void removeStaleOnce(const DirHandle& folder)
{
    static QMutex mutex;
    static QSet<QString> swept;
    {
        // The lock covers the set and not the sweep, so a slow folder does not hold up writers
        // elsewhere. The path is entered before sweeping, so a second writer to that folder goes
        // on without waiting or sweeping again.
        QMutexLocker lock(&mutex);
        if (swept.contains(folder.path()))
            return;
        // Bounded however many folders a long run writes into.
        if (swept.size() >= 4096)
            swept.clear();
        swept.insert(folder.path());
    }
    removeStaleTempFiles(folder);
}
}

PartFile::PartFile(QString targetPath)
    : m_targetPath(std::move(targetPath))
{
}

PartFile::PartFile(DirHandle folder, QString name)
    : m_targetDir(std::move(folder))
    , m_targetName(std::move(name))
{
}

PartFile::~PartFile()
{
    // Closing is enough to make an unnamed temporary file vanish; a named one still has to be
    // removed by discardTemp().
    m_file.close();
    if (!m_committed)
        discardTemp();
}

void PartFile::discardTemp()
{
    if (!m_tempName.isEmpty())
        m_tempDir.removeTree(m_tempName);
    m_tempName.clear();
}

QString PartFile::targetPath() const
{
    if (!m_targetDir.isValid())
        return m_targetPath;
    return m_targetDir.path() + QLatin1Char('/') + m_targetName;
}

bool PartFile::open(QString* error)
{
    // An invalid handle means the object was made from a path. Its folder is opened here, and from
    // then on both kinds of target work through the handle.
    if (!m_targetDir.isValid()) {
        // A relative path would land wherever the process happens to run.
        if (QDir::isRelativePath(m_targetPath)) {
            *error = QStringLiteral("not an absolute path: ") + m_targetPath;
            return false;
        }
        const QFileInfo target(m_targetPath);
        if (!QDir().mkpath(target.path())) {
            *error = QStringLiteral("cannot create folder ") + target.path();
            return false;
        }
        const BeneathRoot folder(target.path());
        if (!folder.isOpen()) {
            *error = QStringLiteral("cannot open folder ") + target.path();
            return false;
        }
        m_targetDir = folder.root();
        m_targetName = target.fileName();
    }
    m_tempDir = m_targetDir;
    removeStaleOnce(m_tempDir);
    int code = 0;
    std::optional<DirHandle::NewFile> made = m_tempDir.createTempFile(m_targetName, &code);
    // Unbuffered: callers hand over large blocks already.
    if (!made
        || !m_file.open(
            made->file.fd(), QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        *error = QStringLiteral("cannot create a file in ") + m_tempDir.path() + QStringLiteral(": ")
            + (made ? m_file.errorString() : errorText(code));
        return false;
    }
    // m_file owns the descriptor from here on through AutoCloseHandle, so the first owner must let
    // go of it.
    made->file.release();
    m_tempName = made->tempName;
    return true;
}

bool PartFile::write(const char* data, qint64 size)
{
    // A short write counts as failure too.
    return m_file.write(data, size) == size;
}

void PartFile::retarget(DirHandle folder, QString name)
{
    m_targetDir = std::move(folder);
    m_targetName = std::move(name);
}

bool PartFile::giveTempName(QString* error)
{
    int code = 0;
    std::optional<QString> name = m_tempDir.nameTempFile(m_file.handle(), m_targetName, &code);
    if (!name) {
        *error = QStringLiteral("cannot name the file for ") + targetPath() + QStringLiteral(": ")
            + errorText(code);
        return false;
    }
    m_tempName = *name;
    return true;
}

bool PartFile::copyInto(const DirHandle& folder, const QString& name, QString* error)
{
    // The copy is a PartFile in the target's own folder, so the target is still replaced by a
    // single rename, and a copy that fails midway is thrown away by its destructor.
    PartFile copy(folder, name);
    if (!copy.open(error) || !m_file.seek(0))
        return false;
    // Blocks of 1 MiB: a file of 2.5 MiB is read as 1, 1 and 0.5 MiB, and then a read of 0 ends
    // the loop.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = m_file.read(buffer.data(), buffer.size());
        if (got < 0) {
            *error = QStringLiteral("cannot read back ") + targetPath() + QStringLiteral(": ")
                + m_file.errorString();
            return false;
        }
        if (got == 0)
            break;
        if (!copy.write(buffer.constData(), got)) {
            *error = QStringLiteral("cannot write ") + targetPath();
            return false;
        }
    }
    return copy.commit(error);
}

bool PartFile::commit(QString* error)
{
    // Also catches an error left by the last write, so a caller that ignored its result does not
    // put a partial body in place.
    if (!m_file.isOpen() || m_file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot write ") + targetPath() + QStringLiteral(": ") + m_file.errorString();
        return false;
    }
    // A rename needs a name to start from; a file that got one in open() skips this step.
    if (m_tempName.isEmpty() && !giveTempName(error))
        return false;
    // rename(2) replaces an existing file in one step.
    const int code = m_tempDir.rename(m_tempName, m_targetDir, m_targetName, true);
    if (code == EXDEV) {
        // Kept on another file system than the target: copied over.
        if (!copyInto(m_targetDir, m_targetName, error))
            return false;
        // No rename took place, so the temporary file may still lie under its name. It has to go
        // now, because m_committed will keep the destructor from removing it.
        discardTemp();
    } else if (code != 0) {
        *error = QStringLiteral("cannot rename to ") + targetPath() + QStringLiteral(": ") + errorText(code);
        return false;
    }
    m_tempName.clear();
    m_committed = true;
    m_file.close();
    return true;
}
