/*
 * Stores transfer entries as rows of one SQLite table, over a named Qt database connection. open
 * must succeed first: until then save returns none, load gives an empty list, and remove and clear
 * do nothing. save writes a whole row and then prunes old ended ones; load reads the rows back in
 * the column order that kColumns fixes for both.
 */
#include "files/transferhistory.h"

#include "core/logutils.h"
#include "core/sqlitefile.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <iterator>

namespace {
// Steps handed to SqliteFile::open in order, one per schema version. The added columns carry
// defaults because SQLite refuses to add a NOT NULL column without one; rows from the first step
// thus read as size -1 and an empty source, for which canContinue is false.
const SqliteFile::Migration kMigrations[] = {
    {
        "CREATE TABLE transfers (id INTEGER PRIMARY KEY, peer_uuid TEXT NOT NULL, peer_name TEXT NOT NULL,"
        " peer_address TEXT NOT NULL, kind INTEGER NOT NULL, local_path TEXT NOT NULL, done INTEGER NOT NULL,"
        " total INTEGER NOT NULL, arrived INTEGER NOT NULL, failure INTEGER NOT NULL,"
        " failure_detail TEXT NOT NULL, file_count INTEGER NOT NULL, files_done INTEGER NOT NULL,"
        " created_ms INTEGER NOT NULL, started_ms INTEGER NOT NULL, finished_ms INTEGER NOT NULL)",
        // Every save keeps the newest: found through this, not by sorting.
        "CREATE INDEX transfers_finished ON transfers (finished_ms, id)",
    },
    {
        // Unfinished items with what they need to go on after a restart.
        "ALTER TABLE transfers ADD COLUMN source TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE transfers ADD COLUMN target TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE transfers ADD COLUMN size INTEGER NOT NULL DEFAULT -1",
        "ALTER TABLE transfers ADD COLUMN replace_existing INTEGER NOT NULL DEFAULT 1",
        "ALTER TABLE transfers ADD COLUMN remote_name TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE transfers ADD COLUMN part_path TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE transfers ADD COLUMN part_target TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE transfers ADD COLUMN version BLOB NOT NULL DEFAULT ''",
        "ALTER TABLE transfers ADD COLUMN started_over INTEGER NOT NULL DEFAULT 0",
    },
};
// A new step needs kSchemaVersion raised with it; the build stops otherwise.
static_assert(std::size(kMigrations) == TransferHistory::kSchemaVersion);

// The order is a contract: save binds its 25 values and load reads indexes 0 to 24 by it. A new
// column goes into all three places, with one more placeholder.
const char* const kColumns = "id, peer_uuid, peer_name, peer_address, kind, local_path, done, total, arrived,"
                             " failure, failure_detail, file_count, files_done, created_ms, started_ms,"
                             " finished_ms, source, target, size, replace_existing, remote_name, part_path,"
                             " part_target, version, started_over";

QSqlDatabase database(const QString& connectionName)
{
    // false: look the connection up without opening it when it is closed.
    return QSqlDatabase::database(connectionName, false);
}

// Logs a failure itself, so callers need the result only where it changes what they do.
bool run(QSqlQuery& query)
{
    if (query.exec())
        return true;
    LogUtils::e(QStringLiteral("transfer history: ") + query.lastError().text());
    return false;
}

bool runText(const QSqlDatabase& db, const QString& text)
{
    QSqlQuery query(db);
    return query.prepare(text) && run(query);
}

// Text columns are NOT NULL; a null QString would bind as NULL.
QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(value);
}
}

TransferHistory::TransferHistory()
{
    static std::atomic<int> counter = 0;
    // Qt keeps connections by name for the whole process, so instances need different names:
    // "transfer-history-1", then "transfer-history-2".
    m_connectionName = QStringLiteral("transfer-history-%1").arg(++counter);
}

TransferHistory::~TransferHistory()
{
    // open may never have been called, and then there is no connection to remove.
    if (QSqlDatabase::contains(m_connectionName)) {
        // The handle is a temporary that ends with this statement; Qt warns when a connection is
        // removed while a handle to it lives.
        database(m_connectionName).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool TransferHistory::open(const QString& filePath, QString* errorText)
{
    QString why;
    if (!SqliteFile::open(m_connectionName, filePath, kMigrations, 2000, &why)) {
        if (errorText)
            *errorText = why;
        LogUtils::e(QStringLiteral("transfer history: ") + filePath + QStringLiteral(": ") + why);
        return false;
    }
    m_open = true;
    return true;
}

std::optional<qint64> TransferHistory::save(Entry entry)
{
    if (!m_open)
        return std::nullopt;
    const QSqlDatabase db = database(m_connectionName);
    QSqlQuery query(db);
    query.prepare(
        QStringLiteral("INSERT OR REPLACE INTO transfers (%1)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(QLatin1String(kColumns)));
    // NULL for a new entry makes SQLite choose the id; a known id replaces the stored row as a
    // whole, so the entry must be complete.
    query.addBindValue(entry.id > 0 ? QVariant(entry.id) : QVariant());
    query.addBindValue(text(entry.peerUuid));
    query.addBindValue(text(entry.peerName));
    query.addBindValue(text(entry.peerAddress));
    query.addBindValue(int(entry.kind));
    query.addBindValue(text(entry.localPath));
    query.addBindValue(entry.done);
    query.addBindValue(entry.total);
    query.addBindValue(entry.arrived ? 1 : 0);
    query.addBindValue(int(entry.failure));
    query.addBindValue(text(entry.failureDetail));
    query.addBindValue(entry.fileCount);
    query.addBindValue(entry.filesDone);
    query.addBindValue(entry.createdMs);
    query.addBindValue(entry.startedMs);
    query.addBindValue(entry.finishedMs);
    query.addBindValue(text(entry.source));
    query.addBindValue(text(entry.target));
    query.addBindValue(entry.size);
    query.addBindValue(entry.replaceExisting ? 1 : 0);
    query.addBindValue(text(entry.remoteName));
    query.addBindValue(text(entry.partPath));
    query.addBindValue(text(entry.partTarget));
    // A null byte array would bind as NULL, which the column refuses; an empty one is accepted.
    query.addBindValue(entry.version.isNull() ? QByteArray("") : entry.version);
    query.addBindValue(entry.startedOver ? 1 : 0);
    if (!run(query))
        return std::nullopt;
    // A replaced row keeps the id it came with; only a new one has to ask SQLite.
    const qint64 id = entry.id > 0 ? entry.id : query.lastInsertId().toLongLong();
    // Unfinished items are never dropped: their transfers would be lost.
    QSqlQuery prune(db);
    // Ended rows past the newest kMaxEntries go: with 1003 of them, the three with the lowest
    // finished_ms are deleted, the lower id first on a tie. Paused rows are neither counted nor
    // deleted, so both places test for them.
    prune.prepare(QStringLiteral("DELETE FROM transfers WHERE failure != ? AND id NOT IN"
                                 " (SELECT id FROM transfers WHERE failure != ?"
                                 " ORDER BY finished_ms DESC, id DESC LIMIT ?)"));
    prune.addBindValue(int(TransferFailure::Paused));
    prune.addBindValue(int(TransferFailure::Paused));
    prune.addBindValue(kMaxEntries);
    // A failed prune is only logged: the entry itself is stored, so its id is still returned.
    run(prune);
    return id;
}

void TransferHistory::remove(qint64 id)
{
    if (!m_open)
        return;
    QSqlQuery query(database(m_connectionName));
    query.prepare(QStringLiteral("DELETE FROM transfers WHERE id = ?"));
    query.addBindValue(id);
    run(query);
}

void TransferHistory::clear()
{
    if (m_open)
        runText(database(m_connectionName), QStringLiteral("DELETE FROM transfers"));
}

QList<TransferHistory::Entry> TransferHistory::load() const
{
    QList<Entry> entries;
    if (!m_open)
        return entries;
    QSqlQuery query(database(m_connectionName));
    // Rows are read once from first to last, so Qt need not cache them.
    query.setForwardOnly(true);
    if (!query.exec(
            QStringLiteral("SELECT %1 FROM transfers ORDER BY created_ms, id").arg(QLatin1String(kColumns))))
        return entries;
    while (query.next()) {
        Entry entry;
        entry.id = query.value(0).toLongLong();
        entry.peerUuid = query.value(1).toString();
        entry.peerName = query.value(2).toString();
        entry.peerAddress = query.value(3).toString();
        // Checked as plain numbers before the casts below: kinds run from 0 to 4 and failures from
        // 0 to 9, so a kind of 5 or a failure of 10 drops the row. The last enumerators are the
        // limits, so one added after them needs this test changed too.
        const int kind = query.value(4).toInt();
        const int failure = query.value(9).toInt();
        // Rows this program did not write as it reads them are skipped.
        if (kind < 0 || kind > int(Entry::Kind::FolderUpload) || failure < 0
            || failure > int(TransferFailure::Paused) || entry.peerUuid.isEmpty())
            continue;
        entry.kind = Entry::Kind(kind);
        entry.localPath = query.value(5).toString();
        entry.done = query.value(6).toLongLong();
        entry.total = query.value(7).toLongLong();
        entry.arrived = query.value(8).toInt() != 0;
        entry.failure = TransferFailure(failure);
        entry.failureDetail = query.value(10).toString();
        entry.fileCount = query.value(11).toInt();
        entry.filesDone = query.value(12).toInt();
        entry.createdMs = query.value(13).toLongLong();
        entry.startedMs = query.value(14).toLongLong();
        entry.finishedMs = query.value(15).toLongLong();
        entry.source = query.value(16).toString();
        entry.target = query.value(17).toString();
        entry.size = query.value(18).toLongLong();
        entry.replaceExisting = query.value(19).toInt() != 0;
        entry.remoteName = query.value(20).toString();
        entry.partPath = query.value(21).toString();
        entry.partTarget = query.value(22).toString();
        entry.version = query.value(23).toByteArray();
        entry.startedOver = query.value(24).toInt() != 0;
        entries.append(entry);
    }
    return entries;
}
