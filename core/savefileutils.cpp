#include "core/savefileutils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

bool SaveFileUtils::replaceWhole(const QString& path, const QByteArray& bytes, QString* error,
    std::optional<QFileDevice::Permissions> permissions)
{
    QSaveFile file(path);
    // Unbuffered: a buffered write is taken into memory and fails only when
    // the file is closed, which commit() did not notice; on a full disk the
    // target was replaced by an empty file.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        && (!permissions || file.setPermissions(*permissions)) && file.write(bytes) == bytes.size()
        && file.commit()) {
        return true;
    }
    if (error)
        *error = file.errorString();
    return false;
}

void SaveFileUtils::removeLeftovers(const QString& path)
{
    const QFileInfo target(path);
    // QSaveFile writes into a temporary file named after the target plus six
    // random characters.
    const QRegularExpression leftover(
        QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(target.fileName())));
    QDir folder = target.dir();
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (leftover.match(entry.fileName()).hasMatch())
            QFile::remove(entry.absoluteFilePath());
    }
}
