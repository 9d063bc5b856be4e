/*
 * Hashes the data folder's path into a stable suffix, so separate starts on one folder compute the
 * same name.
 */
#include "app/instancename.h"

#include <QCryptographicHash>
#include <QDir>

QString singleInstanceName(const QString& dataDir)
{
    const QString base = QStringLiteral("com.vorl.quaymover.singleinst");
    if (dataDir.isEmpty())
        return base;
    // Relative and absolute spellings agree here, but symlinks stay unresolved; 16 hex digits keep
    // 64 bits.
    const QByteArray digest = QCryptographicHash::hash(QDir(dataDir).absolutePath().toUtf8(),
                                                       QCryptographicHash::Md5)
                                  .toHex()
                                  .left(16);
    return base + QLatin1Char('.') + QString::fromLatin1(digest);
}
