#include "core/savefileutils.h"

#include <QSaveFile>

bool SaveFileUtils::replaceWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    // Unbuffered: a buffered write is taken into memory and fails only when
    // the file is closed, which commit() did not notice; on a full disk the
    // target was replaced by an empty file.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size()
        && file.commit()) {
        return true;
    }
    if (error)
        *error = file.errorString();
    return false;
}
