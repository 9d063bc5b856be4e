#include "tools/registry/registrystore.h"

#include "tests/support/testutils.h"
#include "tests/tools/registry/registryfixture.h"
#include "tools/registry/requestsignature.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {
const QHostAddress kAddress(QStringLiteral("127.0.0.63"));

// The built program on 127.0.0.63 with a free port.
class RegistryProcess
{
public:
    explicit RegistryProcess(const QStringList& arguments)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
            [this] { m_output += QString::fromUtf8(m_process.readAllStandardOutput()); });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/wharfline-registry"), arguments);
    }
    ~RegistryProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The port of its "listening on" line; 0 when it did not come in time.
    quint16 waitForPort()
    {
        static const QRegularExpression line(QStringLiteral("listening on http://127\\.0\\.0\\.63:(\\d+)\n"));
        QRegularExpressionMatch match;
        waitUntil([&] { return (match = line.match(m_output)).hasMatch(); }, 15000);
        return match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
    }
    // The exit code after SIGTERM; -1 when it did not end cleanly in time.
    int terminate()
    {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(10000) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QString m_output;
};

TEST(RegistryProcessTest, KeepsNodesAcrossARestartAndEndsCleanlyOnSigterm)
{
    QTemporaryDir dir;
    const QString dataDir = dir.filePath(QStringLiteral("data"));
    const QStringList arguments { QStringLiteral("--listen"), QStringLiteral("127.0.0.63:0"),
        QStringLiteral("--data-dir"), dataDir, QStringLiteral("--sign-secret"),
        QStringLiteral("operator-secret") };
    const QString key(64, QLatin1Char('c'));
    {
        RegistryProcess registry(arguments);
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
        RegistryProcess registry(arguments);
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
        RegistryProcess registry(
            { QStringLiteral("--listen"), listen, QStringLiteral("--data-dir"), dir.path() });
        ASSERT_TRUE(registry.process().waitForFinished(10000));
        EXPECT_EQ(registry.process().exitCode(), 1);
    }
}
}
