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
    QTemporaryDir dir;
    const QString dataDir = dir.filePath(QStringLiteral("data"));
    const QStringList arguments { QStringLiteral("--data-dir"), dataDir, QStringLiteral("--sign-secret"),
        QStringLiteral("operator-secret") };
    const QString key(64, QLatin1Char('c'));
    {
        RegistryProcess registry(kAddress.toString(), arguments);
        const quint16 port = registry.waitForPort();
        ASSERT_NE(port, 0);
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
        const auto refused
            = client.post("/api/quaymover/getNodeInfoList", R"({"nodeUuidList":[]})", defaultSigned);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 401);
        EXPECT_EQ(registry.terminate(), 0);
    }
    {
        RegistryProcess registry(kAddress.toString(), arguments);
        const quint16 port = registry.waitForPort();
        ASSERT_NE(port, 0);
        const RegistryClient client { kAddress, port };
        const auto answer = client.call("/api/quaymover/getNodeInfoList",
            nlohmann::ordered_json::parse(R"({"nodeUuidList":["node-p"]})"));
        EXPECT_EQ(answer.dump(),
            R"({"code":200,"message":"","data":[{"nodeUuid":"node-p","ipAddress":"192.168.7.7",)"
            R"("port":7777,"updateTimeMs":1700000000000}]})");
        // The key registered before the restart still guards the record.
        EXPECT_EQ(client.call("/api/quaymover/updateNodeInfo",
                      nodeInfo(QStringLiteral("node-p"), QStringLiteral("192.168.7.8"), 7777))["code"],
            10401);
        EXPECT_EQ(registry.terminate(), 0);
    }
    const DatabaseReader reader(dataDir + QStringLiteral("/registry.sqlite"));
    EXPECT_EQ(
        reader.column(QStringLiteral("PRAGMA user_version")), QVariantList { RegistryStore::kSchemaVersion });
}

TEST(RegistryProcessTest, RefusesAListenAddressItCannotUse)
{
    QTemporaryDir dir;
    for (const QString& listen : { QStringLiteral("127.0.0.63"), QStringLiteral("localhost:80"),
             QStringLiteral("127.0.0.63:70000") }) {
        SCOPED_TRACE(listen.toStdString());
        // The later --listen is the one the service takes.
        RegistryProcess registry(kAddress.toString(),
            { QStringLiteral("--listen"), listen, QStringLiteral("--data-dir"), dir.path() });
        ASSERT_TRUE(registry.process().waitForFinished(10000));
        EXPECT_EQ(registry.process().exitCode(), 1);
    }
}
}
