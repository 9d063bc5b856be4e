/*
 * Runs RegistryStore on real SQLite files in temporary directories and checks what lands on disk.
 * A store writes through its methods; afterwards a second store or a DatabaseReader with plain SQL
 * looks at the same file, so the answers do not rest on the first store's memory. Files of a newer
 * and of the first schema are made by hand through QSqlDatabase before a store opens them. The
 * report cap is checked both after reports arrive and when it is lowered later.
 */
#include "tools/registry/registrystore.h"

#include "tests/tools/registry/registryfixture.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
TEST(RegistryStoreTest, ANewFileGetsTheSchemaAndKeepsRecordsAcrossReopening)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.sqlite"));
    {
        // The inner scope destroys this store before the next one opens the file, so everything
        // found below was read from disk.
        RegistryStore store;
        ASSERT_TRUE(store.open(file));
        EXPECT_EQ(store.schemaVersion(), RegistryStore::kSchemaVersion);
        ASSERT_EQ(
            store.updateNode({ QStringLiteral("node-a"), QStringLiteral("10.0.0.1"), 8080, 5, QString() },
                QStringLiteral("hash"), 1),
            RegistryStore::UpdateOutcome::Stored);
        RegistryStore::Feedback feedback;
        feedback.content = QStringLiteral("kept");
        ASSERT_TRUE(store.addFeedback(feedback, 1));
    }
    RegistryStore store;
    ASSERT_TRUE(store.open(file));
    EXPECT_EQ(store.schemaVersion(), RegistryStore::kSchemaVersion);
    const auto found = store.findNodes({ QStringLiteral("node-a") });
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1);
    EXPECT_EQ(found->at(0).ipAddress, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(found->at(0).port, 8080);
    // The hash given here differs from the one stored with node-a before reopening. KeyMismatch
    // thus shows that the key hash was kept in the file along with the address and port.
    EXPECT_EQ(store.updateNode({ QStringLiteral("node-a"), QStringLiteral("10.0.0.2"), 1, 6, QString() },
                  QStringLiteral("other"), 2),
        RegistryStore::UpdateOutcome::KeyMismatch);
    const DatabaseReader reader(file);
    EXPECT_EQ(reader.column(QStringLiteral("SELECT content FROM feedback")),
        QVariantList { QStringLiteral("kept") });
    EXPECT_EQ(
        reader.column(QStringLiteral("PRAGMA user_version")), QVariantList { RegistryStore::kSchemaVersion });
}

TEST(RegistryStoreTest, AFileOfANewerSchemaIsNotOpened)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.sqlite"));
    {
        // A named connection keeps this apart from the default one. The handle is local to the
        // block because removeDatabase() must run only after every QSqlDatabase copy is gone;
        // otherwise Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version=%1").arg(RegistryStore::kSchemaVersion + 1));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    RegistryStore store;
    QString error;
    EXPECT_FALSE(store.open(file, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("schema version"))) << error.toStdString();
}

// Error reports and feedback in turn, one a millisecond, each with 1000
// bytes of text.
void addReports(RegistryStore& store, int count)
{
    for (int i = 1; i <= count; ++i) {
        if (i % 2) {
            RegistryStore::Feedback feedback;
            feedback.content = QString(1000, QLatin1Char('f'));
            // An ASSERT here ends only addReports(), not the test that called it. The loop number
            // serves as the receive time, so odd times are feedback and even ones log reports.
            ASSERT_TRUE(store.addFeedback(feedback, i));
        } else {
            RegistryStore::LogEntry entry;
            entry.logContent = QString(1000, QLatin1Char('l'));
            ASSERT_TRUE(store.addLogReport({}, { entry }, i));
        }
    }
}

// The times of the kept reports, oldest first.
QVariantList keptTimes(const QString& file)
{
    return DatabaseReader(file).column(QStringLiteral(
        "SELECT received_ms FROM log_reports UNION ALL SELECT received_ms FROM feedback ORDER BY 1"));
}

TEST(RegistryStoreTest, PastTheCapTheOldestReportsAreDropped)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.sqlite"));
    RegistryStore store;
    // Each report counts at least 80 + 1000 = 1080 bytes, so of 40 reports no more than 15 fit in
    // 16384 bytes and no more than 3 in the 4096 set later.
    store.setMaxReportBytes(16 * 1024);
    ASSERT_TRUE(store.open(file));
    ASSERT_EQ(store.updateNode({ QStringLiteral("node-a"), QStringLiteral("10.0.0.1"), 80, 5, QString() },
                  std::nullopt, 1),
        RegistryStore::UpdateOutcome::Stored);
    addReports(store, 40);

    const auto expectNewestKept = [&](qint64 cap) {
        const QVariantList times = keptTimes(file);
        ASSERT_FALSE(times.isEmpty());
        EXPECT_GT(times.first().toLongLong(), 1);
        EXPECT_EQ(times.last().toLongLong(), 40);
        // Times run from 1 to 40 without repeats, so the count matches only when the kept ones are
        // consecutive: with 26 as the oldest, 40 - 26 + 1 = 15 must be there.
        EXPECT_EQ(times.size(), 40 - times.first().toLongLong() + 1) << "a gap among the kept reports";
        EXPECT_LE(store.reportBytes(), cap);
        // SQLite's total() gives a floating-point number, and 0.0 rather than NULL for an empty
        // table, hence the double.
        EXPECT_EQ(
            DatabaseReader(file).column(QStringLiteral("SELECT (SELECT total(size_bytes) FROM log_reports) + "
                                                       "(SELECT total(size_bytes) FROM feedback)")),
            QVariantList { double(store.reportBytes()) });
    };
    expectNewestKept(16 * 1024);
    // A lowered cap takes effect at once.
    store.setMaxReportBytes(4 * 1024);
    expectNewestKept(4 * 1024);
    // Node records are not reports.
    ASSERT_EQ(store.findNodes({ QStringLiteral("node-a") })->size(), 1);

    // Reopened, the file's reports are counted again.
    RegistryStore reopened;
    // The first store is still open, so two stores have the file at once and must agree on the
    // bytes.
    ASSERT_TRUE(reopened.open(file));
    EXPECT_EQ(reopened.reportBytes(), store.reportBytes());
}

// A file of the first schema, as registries already hold, keeps its rows and
// has them counted against the cap.
TEST(RegistryStoreTest, AFileOfTheFirstSchemaIsBroughtUpToDate)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.sqlite"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("first"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // One statement per exec(), as the SQLite driver runs no more than one in a call. Neither
        // report table has the size_bytes column here, so the upgrade has to work out the sizes of
        // rows already there.
        for (const char* statement : {
                 "CREATE TABLE nodes (node_uuid TEXT PRIMARY KEY NOT NULL, ip_address TEXT NOT NULL,"
                 " port INTEGER NOT NULL, update_time_ms INTEGER NOT NULL, user_id TEXT NOT NULL, key_hash "
                 "TEXT,"
                 " received_ms INTEGER NOT NULL)",
                 "CREATE TABLE log_reports (id INTEGER PRIMARY KEY, received_ms INTEGER NOT NULL,"
                 " app_id TEXT NOT NULL, platform_type TEXT NOT NULL, app_uuid TEXT NOT NULL,"
                 " device_model TEXT NOT NULL, system_info TEXT NOT NULL, log_time_ms INTEGER NOT NULL,"
                 " log_type TEXT NOT NULL, log_content TEXT NOT NULL, user_id TEXT NOT NULL,"
                 " app_version TEXT NOT NULL)",
                 "CREATE TABLE feedback (id INTEGER PRIMARY KEY, received_ms INTEGER NOT NULL,"
                 " app_id TEXT NOT NULL, p_type INTEGER NOT NULL, app_uuid TEXT NOT NULL,"
                 " version_code TEXT NOT NULL, content TEXT NOT NULL, report_time_ms INTEGER NOT NULL,"
                 " email_addr TEXT NOT NULL, system_info TEXT NOT NULL, user_id TEXT NOT NULL)",
                 "INSERT INTO log_reports VALUES (1, 5, 'a', '', '', '', '', 1, '', 'ab', '', '')",
                 "INSERT INTO feedback VALUES (1, 6, '', 5, '', '', '它很好用', 0, '', '', '')",
                 "PRAGMA user_version=1",
             })
            ASSERT_TRUE(query.exec(QString::fromUtf8(statement))) << statement;
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("first"));

    RegistryStore store;
    ASSERT_TRUE(store.open(file));
    EXPECT_EQ(store.schemaVersion(), RegistryStore::kSchemaVersion);
    // 80 a row and the UTF-8 bytes of the text.
    EXPECT_EQ(store.reportBytes(), (80 + 3) + (80 + 12));
    EXPECT_EQ(keptTimes(file), (QVariantList { 5, 6 }));
}
}
