/*
 * Starts the registry service with port 0, so that the system picks a free one, and learns the
 * port from the line the service prints. waitForPort must therefore succeed before url is of use,
 * since m_port stays 0 until then. terminate checks for an orderly exit, while the destructor
 * kills whatever still runs.
 */
#include "tests/support/registryprocess.h"

#include "tests/support/testutils.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <csignal>

RegistryProcess::RegistryProcess(const QString& listenAddress, const QStringList& extraArguments)
    : m_address(listenAddress)
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
        [this] { m_output += QString::fromUtf8(m_process.readAllStandardOutput()); });
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Test programs are built beside the service.
    m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/wharfline-registry"),
        QStringList { QStringLiteral("--listen"), listenAddress + QStringLiteral(":0") } + extraArguments);
}

RegistryProcess::~RegistryProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

quint16 RegistryProcess::waitForPort()
{
    // The address is escaped so that its dots match only dots, and the closing newline keeps a
    // half-received port number from matching.
    const QRegularExpression line(
        QStringLiteral("listening on http://%1:(\\d+)\n").arg(QRegularExpression::escape(m_address)));
    QRegularExpressionMatch match;
    waitUntil([&] { return (match = line.match(m_output)).hasMatch(); }, 15000);
    m_port = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
    return m_port;
}

QString RegistryProcess::url() const
{
    return QStringLiteral("http://%1:%2").arg(m_address).arg(m_port);
}

int RegistryProcess::terminate()
{
    ::kill(pid_t(m_process.processId()), SIGTERM);
    // QProcess reports death from the signal itself as a crash, so that gives -1 too.
    if (!m_process.waitForFinished(10000) || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}
