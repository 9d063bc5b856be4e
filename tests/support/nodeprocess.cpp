/*
 * Runs the built program as a child process and turns its two output streams into text that tests
 * can wait for and query. Signal handlers append to the two buffers while the event loop runs,
 * waitForOutput and waitForLog spin that loop, and lastValue and peers parse what has arrived so
 * far without waiting.
 */
#include "tests/support/nodeprocess.h"

#include "tests/support/testutils.h"

NodeProcess::NodeProcess(const QString& dataDir, const QStringList& extraArguments, Mode mode)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setReadChannel(QProcess::StandardOutput);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                     [this] { m_output += QString::fromUtf8(m_process.readAllStandardOutput()); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                     [this] { m_log += QString::fromUtf8(m_process.readAllStandardError()); });
    QStringList arguments { QStringLiteral("--data-dir"), dataDir };
    if (mode == Mode::Headless)
        arguments.prepend(QStringLiteral("--headless"));
    m_process.start(executable(), arguments + extraArguments);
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

bool NodeProcess::waitForLog(const QString& text, int timeoutMs)
{
    return waitUntil([&] { return m_log.contains(text); }, timeoutMs);
}

void NodeProcess::kill()
{
    // A repeated call returns here, so a test may kill the node itself before the destructor does.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

QString NodeProcess::lastValue(const QString& name) const
{
    const QString prefix = name + QStringLiteral(": ");
    const QStringList lines = m_output.split(QLatin1Char('\n'));
    // Searches backwards so the newest report wins: after "peers: a" and then "peers: b" the
    // answer is "b".
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].startsWith(prefix))
            return lines[i].mid(prefix.size());
    }
    return {};
}

QHash<QString, NodeProcess::Peer> NodeProcess::peers() const
{
    QHash<QString, Peer> result;
    const QStringList entries = lastValue(QStringLiteral("peers")).split(QStringLiteral("; "), Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        const QStringList fields = entry.split(QLatin1Char(' '));
        if (fields.size() == 3)
            result.insert(fields[0], Peer { fields[1], fields[2] == QLatin1String("online") });
    }
    return result;
}
