/*
 * Keeps node records, error reports and feedback in one SQLite file, with one connection per store
 * object. open() must succeed before the other calls: it migrates the schema, prepares the node
 * lookup and counts the bytes of the stored reports. That count is held in memory, raised by each
 * stored report or feedback, and compared with a cap; once over it, the oldest rows of both report
 * tables are deleted and the total is counted afresh from the indexes. Node records are outside
 * the cap and leave only by age.
 */
#include "tools/registry/registrystore.h"

#include "core/baselogutils.h"
#include "core/sqlitefile.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <atomic>
#include <limits>

namespace {
// Each step brings the schema from its index to the next version.
const SqliteFile::Migration kMigrations[] = {
    {
        "CREATE TABLE nodes ("
        " node_uuid TEXT PRIMARY KEY NOT NULL,"
        " ip_address TEXT NOT NULL,"
        " port INTEGER NOT NULL,"
        " update_time_ms INTEGER NOT NULL,"
        " user_id TEXT NOT NULL,"
        // SHA-256 hex of the node's key; NULL when it registered without one.
        " key_hash TEXT,"
        " received_ms INTEGER NOT NULL)",
        "CREATE TABLE log_reports ("
        " id INTEGER PRIMARY KEY,"
        " received_ms INTEGER NOT NULL,"
        " app_id TEXT NOT NULL, platform_type TEXT NOT NULL, app_uuid TEXT NOT NULL,"
        " device_model TEXT NOT NULL, system_info TEXT NOT NULL,"
        " log_time_ms INTEGER NOT NULL, log_type TEXT NOT NULL, log_content TEXT NOT NULL,"
        " user_id TEXT NOT NULL, app_version TEXT NOT NULL)",
        "CREATE TABLE feedback ("
        " id INTEGER PRIMARY KEY,"
        " received_ms INTEGER NOT NULL,"
        " app_id TEXT NOT NULL, p_type INTEGER NOT NULL, app_uuid TEXT NOT NULL, version_code TEXT NOT NULL,"
        " content TEXT NOT NULL, report_time_ms INTEGER NOT NULL, email_addr TEXT NOT NULL,"
        " system_info TEXT NOT NULL, user_id TEXT NOT NULL)",
    },
    {
        // A report's size as the reports' cap counts it: the UTF-8 bytes of
        // its text and 80 for its numbers, row and index entry (an empty one
        // measured about 50 on disk). Virtual, so that rows stored before
        // have it too; the index holds it beside the time, so the oldest rows
        // and the total are read from the index alone.
        "ALTER TABLE log_reports ADD COLUMN size_bytes INTEGER GENERATED ALWAYS AS (80"
        " + length(CAST(app_id AS BLOB)) + length(CAST(platform_type AS BLOB))"
        " + length(CAST(app_uuid AS BLOB)) + length(CAST(device_model AS BLOB))"
        " + length(CAST(system_info AS BLOB)) + length(CAST(log_type AS BLOB))"
        " + length(CAST(log_content AS BLOB)) + length(CAST(user_id AS BLOB))"
        " + length(CAST(app_version AS BLOB))) VIRTUAL",
        "CREATE INDEX log_reports_received ON log_reports (received_ms, size_bytes)",
        "ALTER TABLE feedback ADD COLUMN size_bytes INTEGER GENERATED ALWAYS AS (80"
        " + length(CAST(app_id AS BLOB)) + length(CAST(app_uuid AS BLOB))"
        " + length(CAST(version_code AS BLOB)) + length(CAST(content AS BLOB))"
        " + length(CAST(email_addr AS BLOB)) + length(CAST(system_info AS BLOB))"
        " + length(CAST(user_id AS BLOB))) VIRTUAL",
        "CREATE INDEX feedback_received ON feedback (received_ms, size_bytes)",
    },
    {
        // Node records age out by the time they were last received.
        "CREATE INDEX nodes_received ON nodes (received_ms)",
    },
};
// A migration added without raising kSchemaVersion, or the reverse, stops the build. Since a
// step's place in the list is the version it starts from, new steps go at the end.
static_assert(std::size(kMigrations) == RegistryStore::kSchemaVersion);

// Text columns are NOT NULL; a null QString would bind as NULL.
QVariant text(const QString& value)
{
    // Null strings are ordinary input here: an optional key left out of a request arrives as a
    // default-constructed QString.
    return value.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(value);
}

QSqlDatabase database(const QString& connectionName)
{
    // The false keeps Qt from opening the connection as a side effect; this only fetches a handle
    // to one that open() has set up.
    return QSqlDatabase::database(connectionName, false);
}

// Logs the database's error for every failed statement, so callers only need to pass the failure
// on.
bool exec(QSqlQuery& query, QString* errorText = nullptr)
{
    if (query.exec())
        return true;
    const QString error = query.lastError().text();
    BaseLogUtils::e(QStringLiteral("registry store"), error);
    if (errorText)
        *errorText = error;
    return false;
}
}

RegistryStore::RegistryStore()
{
    static std::atomic<int> counter = 0;
    // Qt's connection names are global to the process, so each store needs its own; two stores
    // with one name would replace each other's connection. The first is "registry-store-1".
    m_connectionName = QStringLiteral("registry-store-%1").arg(++counter);
}

RegistryStore::~RegistryStore()
{
    // The prepared query holds on to the connection, so it has to go first; Qt warns about a
    // connection removed while queries still use it, and those queries stop working.
    m_lookup.reset();
    if (QSqlDatabase::contains(m_connectionName)) {
        // The handle is a temporary that is gone by the end of this statement, so no copy is left
        // when the connection is removed on the next line.
        database(m_connectionName).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool RegistryStore::open(const QString& filePath, QString* errorText)
{
    if (!SqliteFile::open(m_connectionName, filePath, kMigrations, 5000, errorText))
        return false;
    const QSqlDatabase db = database(m_connectionName);
    m_lookup = std::make_unique<QSqlQuery>(db);
    // Rows are read once from first to last, so Qt need not cache them for stepping back.
    m_lookup->setForwardOnly(true);
    if (!m_lookup->prepare(
            QStringLiteral("SELECT node_uuid, ip_address, port, update_time_ms, user_id FROM nodes"
                           " WHERE node_uuid IN (SELECT value FROM json_each(?))"))) {
        if (errorText)
            *errorText = m_lookup->lastError().text();
        return false;
    }
    // Counted once here and then tracked in memory, so that storing a report does not need a sum
    // over all rows.
    const auto reportBytes = countReportBytes();
    if (!reportBytes) {
        if (errorText)
            *errorText = QStringLiteral("cannot read the size of the stored reports");
        return false;
    }
    m_reportBytes = *reportBytes;
    // The file may already hold more than the cap, for instance when the cap was lowered since the
    // last run.
    keepUnderCap();
    return true;
}

// Returns -1 when the version cannot be read, which no migrated file has.
int RegistryStore::schemaVersion() const
{
    QSqlQuery query(database(m_connectionName));
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

// The first key given for a node binds its record. With hash A stored, an update with A passes,
// while one with B or without a key is a mismatch and changes nothing. A record without a key
// takes updates from any caller, and the first of them to bring a key sets it.
RegistryStore::UpdateOutcome RegistryStore::updateNode(
    const NodeRecord& record, const std::optional<QString>& keyHash, qint64 receivedMs)
{
    // One event loop serves every request, so nothing runs between this
    // read and the write below.
    QSqlQuery lookup(database(m_connectionName));
    lookup.prepare(QStringLiteral("SELECT key_hash FROM nodes WHERE node_uuid = ?"));
    lookup.addBindValue(record.nodeUuid);
    if (!exec(lookup))
        return UpdateOutcome::Failed;
    QVariant storedHash;
    if (lookup.next()) {
        storedHash = lookup.value(0);
        if (!storedHash.isNull() && (!keyHash || *keyHash != storedHash.toString()))
            return UpdateOutcome::KeyMismatch;
    }
    // Ends the read before the write starts, so the open SELECT does not hold its lock on the
    // database.
    lookup.finish();

    QSqlQuery write(database(m_connectionName));
    // COALESCE keeps a stored hash and fills in only an absent one, so an update can add a key but
    // never replace or clear it. received_ms is renewed each time, and it, not the node's own
    // update_time_ms, decides when the record expires.
    write.prepare(QStringLiteral(
        "INSERT INTO nodes (node_uuid, ip_address, port, update_time_ms, user_id, key_hash, received_ms)"
        " VALUES (?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT(node_uuid) DO UPDATE SET ip_address = excluded.ip_address, port = excluded.port,"
        " update_time_ms = excluded.update_time_ms, user_id = excluded.user_id,"
        " key_hash = COALESCE(nodes.key_hash, excluded.key_hash), received_ms = excluded.received_ms"));
    // Bound without text(), since updateNodeInfo has refused empty ids; a null one would break the
    // NOT NULL rule and fail the insert.
    write.addBindValue(record.nodeUuid);
    write.addBindValue(text(record.ipAddress));
    write.addBindValue(record.port);
    write.addBindValue(record.updateTimeMs);
    write.addBindValue(text(record.userId));
    // A null variant that still has the string type, which binds as SQL NULL.
    write.addBindValue(keyHash ? QVariant(*keyHash) : QVariant(QMetaType::fromType<QString>()));
    write.addBindValue(receivedMs);
    return exec(write) ? UpdateOutcome::Stored : UpdateOutcome::Failed;
}

// Three answers: true, false, and nullopt for a failed query, so that a database error is not
// taken for an unknown node.
std::optional<bool> RegistryStore::hasNode(const QString& nodeUuid) const
{
    QSqlQuery query(database(m_connectionName));
    query.prepare(QStringLiteral("SELECT 1 FROM nodes WHERE node_uuid = ?"));
    query.addBindValue(nodeUuid);
    if (!exec(query))
        return std::nullopt;
    return query.next();
}

bool RegistryStore::dropNodesBefore(qint64 cutoffMs)
{
    QSqlQuery drop(database(m_connectionName));
    // Strictly older: a record received exactly at the cutoff stays. Deleting no rows is also a
    // success.
    drop.prepare(QStringLiteral("DELETE FROM nodes WHERE received_ms < ?"));
    drop.addBindValue(cutoffMs);
    return exec(drop);
}

// Returns the found records in the order of the request, each once, and skips unknown ids. nullopt
// means the query failed; an empty request gives an empty list without a query.
std::optional<QList<RegistryStore::NodeRecord>> RegistryStore::findNodes(const QStringList& nodeUuids)
{
    QList<NodeRecord> result;
    if (nodeUuids.isEmpty())
        return result;
    // The ids go in as one bound JSON array, so that one statement, prepared
    // once, serves lists of any length.
    auto ids = nlohmann::json::array();
    for (const QString& uuid : nodeUuids)
        ids.push_back(uuid.toStdString());
    QSqlQuery& query = *m_lookup;
    // By default dump() throws on invalid UTF-8; the replace handler puts a replacement character
    // in its place, so a malformed id simply finds nothing.
    query.bindValue(
        0, QString::fromStdString(ids.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
    if (!exec(query))
        return std::nullopt;
    // SQL promises no row order for an IN query, so the rows are gathered by id and put into the
    // request's order below.
    QHash<QString, NodeRecord> found;
    while (query.next()) {
        NodeRecord record { query.value(0).toString(), query.value(1).toString(), query.value(2).toInt(),
            query.value(3).toLongLong(), query.value(4).toString() };
        found.insert(record.nodeUuid, std::move(record));
    }
    // Resets the shared statement, which would otherwise stay active and keep its read lock until
    // the next lookup.
    query.finish();
    result.reserve(found.size());
    for (const QString& uuid : nodeUuids) {
        if (auto it = found.find(uuid); it != found.end()) {
            result.append(std::move(*it));
            // Erasing the entry makes a repeated id count once: asking for A, B, A gives A, B. It
            // also keeps the moved-from record from being used again.
            found.erase(it);
        }
    }
    return result;
}

// Everything runs in one transaction, so a failure part-way leaves no rows of the batch. The byte
// count is raised only after the commit and therefore never includes rows that were rolled back.
bool RegistryStore::addLogReport(const LogReport& report, const QList<LogEntry>& entries, qint64 receivedMs)
{
    QSqlDatabase db = database(m_connectionName);
    if (!db.transaction())
        return false;
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO log_reports (received_ms, app_id, platform_type, app_uuid, device_model, system_info,"
        " log_time_ms, log_type, log_content, user_id, app_version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?)"));
    qint64 firstId = -1;
    qint64 lastId = -1;
    for (const LogEntry& entry : entries) {
        // Values are bound by position and must follow the column list above. exec() resets the
        // position, so the next entry starts at the first placeholder again.
        insert.addBindValue(receivedMs);
        insert.addBindValue(text(report.appId));
        insert.addBindValue(text(report.platformType));
        insert.addBindValue(text(report.appUuid));
        insert.addBindValue(text(report.deviceModel));
        insert.addBindValue(text(report.systemInfo));
        insert.addBindValue(entry.logTimeMs);
        insert.addBindValue(text(entry.logType));
        insert.addBindValue(text(entry.logContent));
        insert.addBindValue(text(entry.userId));
        insert.addBindValue(text(entry.appVersion));
        if (!exec(insert)) {
            db.rollback();
            return false;
        }
        // SQLite gives a new row the id after the table's largest, so the batch's rows form an
        // unbroken range from firstId to lastId.
        lastId = insert.lastInsertId().toLongLong();
        if (firstId < 0)
            firstId = lastId;
    }
    qint64 added = 0;
    if (firstId >= 0) {
        QSqlQuery size(db);
        // The size is read back from the generated column, so the running total uses the same
        // formula as the full count. An entry with 300 UTF-8 bytes of text counts 380.
        size.prepare(
            QStringLiteral("SELECT coalesce(sum(size_bytes), 0) FROM log_reports WHERE id BETWEEN ? AND ?"));
        size.addBindValue(firstId);
        size.addBindValue(lastId);
        if (!exec(size) || !size.next()) {
            db.rollback();
            return false;
        }
        added = size.value(0).toLongLong();
    }
    if (!db.commit())
        return false;
    m_reportBytes += added;
    // Comes after the commit, because the trim starts its own transaction and SQLite does not nest
    // them.
    keepUnderCap();
    return true;
}

bool RegistryStore::addFeedback(const Feedback& feedback, qint64 receivedMs)
{
    QSqlQuery insert(database(m_connectionName));
    insert.prepare(QStringLiteral(
        "INSERT INTO feedback (received_ms, app_id, p_type, app_uuid, version_code, content, report_time_ms,"
        " email_addr, system_info, user_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    insert.addBindValue(receivedMs);
    insert.addBindValue(text(feedback.appId));
    insert.addBindValue(feedback.pType);
    insert.addBindValue(text(feedback.appUuid));
    insert.addBindValue(text(feedback.versionCode));
    insert.addBindValue(text(feedback.content));
    insert.addBindValue(feedback.reportTimeMs);
    insert.addBindValue(text(feedback.emailAddr));
    insert.addBindValue(text(feedback.systemInfo));
    insert.addBindValue(text(feedback.userId));
    if (!exec(insert))
        return false;
    QSqlQuery size(database(m_connectionName));
    // Read back from the generated column for the same reason as in addLogReport: one formula for
    // the running total and the recount.
    size.prepare(QStringLiteral("SELECT size_bytes FROM feedback WHERE id = ?"));
    size.addBindValue(insert.lastInsertId());
    if (!exec(size) || !size.next())
        return false;
    m_reportBytes += size.value(0).toLongLong();
    keepUnderCap();
    return true;
}

// May be called before open(); the value is then only stored, and open() applies it. The prepared
// lookup serves as the sign that the connection exists.
void RegistryStore::setMaxReportBytes(qint64 bytes)
{
    m_maxReportBytes = bytes;
    if (m_lookup)
        keepUnderCap();
}

bool RegistryStore::dropReportsBefore(qint64 cutoffMs)
{
    // Turns "before" into "up to and including": a cutoff of 1000 deletes rows up to 999. The
    // smallest qint64 is handled apart because subtracting 1 would overflow, and no row can be
    // older than that.
    return cutoffMs == std::numeric_limits<qint64>::min() || dropReportsUpTo(cutoffMs - 1);
}

// Sums both report tables; coalesce is needed because sum() over an empty table is NULL, which
// would turn the whole addition into NULL.
std::optional<qint64> RegistryStore::countReportBytes() const
{
    // Named indexes, or SQLite computes every row's size from the table.
    QSqlQuery query(database(m_connectionName));
    query.prepare(QStringLiteral(
        "SELECT (SELECT coalesce(sum(size_bytes), 0) FROM log_reports INDEXED BY log_reports_received)"
        " + (SELECT coalesce(sum(size_bytes), 0) FROM feedback INDEXED BY feedback_received)"));
    if (!exec(query) || !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

// With a cap of 800 and 810 bytes stored, the target is 800 - 100 = 700, so at least 110 bytes
// have to go. Being exactly at the cap does not start a trim.
void RegistryStore::keepUnderCap()
{
    if (m_reportBytes <= m_maxReportBytes)
        return;
    // Down to 7/8 of the cap: a trim walks and recounts the index, so it
    // runs once per eighth of the cap rather than for every report.
    const qint64 toFree = m_reportBytes - (m_maxReportBytes - m_maxReportBytes / 8);
    // Merges both tables oldest first, so error reports and feedback share one cap and age decides
    // which goes, whatever its table.
    QSqlQuery walk(database(m_connectionName));
    walk.setForwardOnly(true);
    walk.prepare(QStringLiteral(
        "SELECT received_ms, size_bytes FROM log_reports INDEXED BY log_reports_received"
        " UNION ALL SELECT received_ms, size_bytes FROM feedback INDEXED BY feedback_received ORDER BY 1"));
    // Nothing is deleted and the count stays above the cap, so the next stored report tries again.
    if (!exec(walk))
        return;
    qint64 freed = 0;
    std::optional<qint64> lastMs;
    // The target is tested before each step, so the walk ends on the row that reaches it. To free
    // 110 from rows of 50, 40 and 30 it reads all three, and the last one's time becomes the
    // limit.
    while (freed < toFree && walk.next()) {
        lastMs = walk.value(0).toLongLong();
        freed += walk.value(1).toLongLong();
    }
    // Closes the read before the delete opens its transaction on the same tables.
    walk.finish();
    // Rows of the same time go together, so a batch of error reports is
    // dropped whole.
    if (lastMs)
        dropReportsUpTo(*lastMs);
}

// Deletes from both tables in one transaction, with lastMs itself included, so a failure in the
// second table also restores the first.
bool RegistryStore::dropReportsUpTo(qint64 lastMs)
{
    QSqlDatabase db = database(m_connectionName);
    if (!db.transaction())
        return false;
    for (const QString& table : { QStringLiteral("log_reports"), QStringLiteral("feedback") }) {
        QSqlQuery drop(db);
        // The table name is ours.
        drop.prepare(QStringLiteral("DELETE FROM %1 WHERE received_ms <= ?").arg(table));
        drop.addBindValue(lastMs);
        if (!exec(drop)) {
            db.rollback();
            return false;
        }
    }
    if (!db.commit())
        return false;
    // Counted again, not reduced by what the walk added up: rows sharing the last time are deleted
    // too, though the walk may have stopped before reaching them.
    const auto reportBytes = countReportBytes();
    if (!reportBytes)
        return false;
    m_reportBytes = *reportBytes;
    return true;
}
