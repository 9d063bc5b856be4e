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
}
