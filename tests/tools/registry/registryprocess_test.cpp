/*
 * Runs the registry as a process of its own and checks what shows only there: command-line
 * options, exit codes, and data that outlives a restart. The tests hand RegistryProcess a
 * temporary data folder; where the service is meant to run, they wait for its port before sending
 * requests through RegistryClient or reading its database. The database file links the steps: one
 * process, or RegistryStore directly, writes it, and the next process or DatabaseReader finds the
 * rows there.
 */
#include "tools/registry/registrystore.h"

#include "tests/support/registryprocess.h"
#include "tests/support/testutils.h"
#include "tests/tools/registry/registryfixture.h"
#include "tools/registry/requestsignature.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
const QHostAddress kAddress(QStringLiteral("127.0.0.63"));

TEST(RegistryProcessTest, KeepsNodesAcrossARestartAndEndsCleanlyOnSigterm)
{
    // Declared ahead of the process objects, so it is destroyed after them and the folder is still
    // there while a registry runs.
    QTemporaryDir dir;
    const QString dataDir = dir.filePath(QStringLiteral("data"));
    const QStringList arguments { QStringLiteral("--data-dir"), dataDir, QStringLiteral("--sign-secret"),
        QStringLiteral("operator-secret") };
    const QString key(64, QLatin1Char('c'));
    {
        // The node's address is not the test's own.
        RegistryProcess registry(
            kAddress.toString(), arguments + QStringList { QStringLiteral("--any-node-address") });
        const quint16 port = registry.waitForPort();
        ASSERT_NE(port, 0);
        // Microseconds, hence the factor 1000. Both signed requests below use this one value, so
        // the secret is the only difference between the accepted and the refused one.
        const RegistryClient client { kAddress, port };
        // Signed with the secret given on the command line.
        const QByteArray timestamp = QByteArray::number(QDateTime::currentMSecsSinceEpoch() * 1000);
        const QList<QByteArray> signedHeaders { "authorization: ", "timestamp: " + timestamp,
            "sign: " + RequestSignature::sign(timestamp, QStringLiteral("operator-secret")) };
        EXPECT_EQ(client.call("/api/quaymover/updateNodeInfo",
                      nodeInfo(QStringLiteral("node-p"), QStringLiteral("192.168.7.7"), 7777, key),
                      signedHeaders)["code"],
            200);
        const QList<QByteArray> defaultSigned { "timestamp: " + timestamp,
            "sign: "
                + RequestSignature::sign(timestamp, QStringLiteral("wharfline-request-signing-secret")) };
        // Uses post() because call() gives a discarded value for any status but 200, which would
        // hide the 401.
        const auto refused
            = client.post("/api/quaymover/getNodeInfoList", R"({"nodeUuidList":[]})", defaultSigned);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 401);
        // The first process must have ended before the second one opens the same data folder.
        EXPECT_EQ(registry.terminate(), 0);
    }
    {
        RegistryProcess registry(kAddress.toString(), arguments);
        const quint16 port = registry.waitForPort();
        ASSERT_NE(port, 0);
        const RegistryClient client { kAddress, port };
        const auto answer = client.call("/api/quaymover/getNodeInfoList",
            nlohmann::ordered_json::parse(R"({"nodeUuidList":["node-p"]})"));
        // The time in the answer is the one the node sent: the process runs on the real clock, so
        // it could not have produced this fixed value itself. Comparing the dump also fixes the
        // order of the keys.
        EXPECT_EQ(answer.dump(),
            R"({"code":200,"message":"","data":[{"nodeUuid":"node-p","ipAddress":"192.168.7.7",)"
            R"("port":7777,"updateTimeMs":1700000000000}]})");
        // Without the option only the sender's own address is taken, and
        // the key registered before the restart still guards the record.
        EXPECT_EQ(client.call("/api/quaymover/updateNodeInfo",
                      nodeInfo(QStringLiteral("node-p"), QStringLiteral("192.168.7.8"), 7777, key))["code"],
            10403);
        EXPECT_EQ(client.call("/api/quaymover/updateNodeInfo",
                      nodeInfo(QStringLiteral("node-p"), QStringLiteral("127.0.0.1"), 7777))["code"],
            10401);
        EXPECT_EQ(registry.terminate(), 0);
    }
    const DatabaseReader reader(dataDir + QStringLiteral("/registry.sqlite"));
    EXPECT_EQ(
        reader.column(QStringLiteral("PRAGMA user_version")), QVariantList { RegistryStore::kSchemaVersion });
}

TEST(RegistryProcessTest, RefusesOptionValuesItCannotUse)
{
    QTemporaryDir dir;
    // Among the values are an address without a port, a port above 65535, a negative number, a
    // word in place of a number, and an empty string.
    const std::pair<const char*, const char*> cases[] = {
        // The later --listen is the one the service takes.
        { "--listen", "127.0.0.63" },
        { "--listen", "localhost:80" },
        { "--listen", "127.0.0.63:70000" },
        { "--log-reports-per-minute", "-1" },
        { "--feedback-per-minute", "ten" },
        { "--max-reports-mib", "0" },
        { "--retention-days", "" },
        { "--new-nodes-per-minute", "-1" },
        { "--node-retention-days", "36501" },
    };
    for (const auto& [option, value] : cases) {
        SCOPED_TRACE(std::string(option) + " " + value);
        RegistryProcess registry(kAddress.toString(),
            { QLatin1String(option), QLatin1String(value), QStringLiteral("--data-dir"), dir.path() });
        // A registry that accepted the value would go on running, so the wait would run out after
        // ten seconds and fail the test here.
        ASSERT_TRUE(registry.process().waitForFinished(10000));
        EXPECT_EQ(registry.process().exitCode(), 1);
    }
}

TEST(RegistryProcessTest, DropsExpiredReportsAndNodesAtStart)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.sqlite"));
    {
        RegistryStore store;
        ASSERT_TRUE(store.open(file));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // With a retention of two days the ages of three days and one day lie on either side of
        // the limit. Apart from the name the rows are alike, so only receivedMs can decide which
        // of them goes. The block closes the store before the process opens the file.
        for (const auto& [name, receivedMs] : { std::pair { "expired", now - 3 * 24 * 3600 * 1000LL },
                 std::pair { "kept", now - 1 * 24 * 3600 * 1000LL } }) {
            RegistryStore::Feedback feedback;
            feedback.content = QLatin1String(name);
            ASSERT_TRUE(store.addFeedback(feedback, receivedMs));
            ASSERT_EQ(store.updateNode({ QLatin1String(name), QStringLiteral("10.0.0.1"), 80, 1, QString() },
                          std::nullopt, receivedMs),
                RegistryStore::UpdateOutcome::Stored);
        }
    }
    RegistryProcess registry(kAddress.toString(),
        { QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--retention-days"), QStringLiteral("2"),
            QStringLiteral("--node-retention-days"), QStringLiteral("2") });
    // The rows are read as soon as the port is known, so expired ones must be gone by the time the
    // service listens.
    ASSERT_NE(registry.waitForPort(), 0);
    const DatabaseReader reader(file);
    EXPECT_EQ(reader.column(QStringLiteral("SELECT content FROM feedback")),
        QVariantList { QStringLiteral("kept") });
    EXPECT_EQ(reader.column(QStringLiteral("SELECT node_uuid FROM nodes")),
        QVariantList { QStringLiteral("kept") });
    EXPECT_EQ(registry.terminate(), 0);
}
}
