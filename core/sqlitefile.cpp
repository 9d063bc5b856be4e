#include "core/sqlitefile.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
bool execText(const QSqlDatabase& db, const QString& text, QString* errorText)
{
    QSqlQuery query(db);
    if (query.prepare(text) && query.exec())
        return true;
    *errorText = query.lastError().text();
    return false;
}
}

bool SqliteFile::open(const QString& connectionName, const QString& filePath,
    std::span<const Migration> migrations, int busyTimeoutMs, QString* errorText)
{
    QString ignored;
    if (!errorText)
        errorText = &ignored;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (!db.isValid()) {
        *errorText = QStringLiteral("the Qt SQLite driver (QSQLITE) is not installed");
        return false;
    }
    db.setDatabaseName(filePath);
    if (!db.open()) {
        *errorText = db.lastError().text();
        return false;
    }
    // WAL mode is remembered in the file, but the other two hold for this connection only, so they
    // are set at each open.
    if (!execText(db, QStringLiteral("PRAGMA journal_mode=WAL"), errorText)
        || !execText(db, QStringLiteral("PRAGMA synchronous=NORMAL"), errorText)
        || !execText(db, QStringLiteral("PRAGMA busy_timeout=%1").arg(busyTimeoutMs), errorText))
        return false;
    QSqlQuery version(db);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        *errorText = version.lastError().text();
        return false;
    }
    const int newest = int(migrations.size());
    int at = version.value(0).toInt();
    version.finish();
    if (at < 0 || at > newest) {
        *errorText = QStringLiteral("database schema version %1 is not one this program knows (%2)")
                         .arg(at)
                         .arg(newest);
        return false;
    }
    // With three migrations, a file at version 1 runs steps 1 and 2 and ends at version 3; a new
    // file starts at 0.
    for (; at < newest; ++at) {
        // A step and its version mark commit together, so a crash leaves
        // the file at a version it really has.
        if (!db.transaction()) {
            *errorText = db.lastError().text();
            return false;
        }
        bool ok = true;
        for (const char* statement : migrations[size_t(at)]) {
            if (!(ok = execText(db, QString::fromLatin1(statement), errorText)))
                break;
        }
        // PRAGMA takes no bound parameters; the number is ours.
        ok = ok && execText(db, QStringLiteral("PRAGMA user_version=%1").arg(at + 1), errorText);
        if (!ok || !db.commit()) {
            // A failed statement has already stored its reason; only a failed commit still needs
            // one, read before rollback() can change the last error.
            if (ok)
                *errorText = db.lastError().text();
            db.rollback();
            return false;
        }
    }
    return true;
}
