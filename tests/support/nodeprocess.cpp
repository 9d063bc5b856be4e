#include "tests/support/nodeprocess.h"

#include "tests/support/testutils.h"

NodeProcess::NodeProcess(const QString& dataDir, const QStringList& extraArguments)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setReadChannel(QProcess::StandardOutput);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                     [this] { m_output += QString::fromUtf8(m_process.readAllStandardOutput()); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                     [this] { m_process.readAllStandardError(); });
    m_process.start(executable(),
                    QStringList { QStringLiteral("--headless"), QStringLiteral("--data-dir"), dataDir } + extraArguments);
}

NodeProcess::~NodeProcess()
{
    kill();
}

QString NodeProcess::executable()
{
    // Test programs are built beside the program.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quaymover");
}

bool NodeProcess::waitForOutput(const QString& text, int timeoutMs)
{
    return waitUntil([&] { return m_output.contains(text); }, timeoutMs);
}

void NodeProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}
