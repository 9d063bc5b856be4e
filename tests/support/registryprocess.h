#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The built registry service on a loopback address and a free port, killed
// when destroyed.
class RegistryProcess
{
public:
    // listenAddress such as "127.0.0.63"; extraArguments after --listen.
    RegistryProcess(const QString& listenAddress, const QStringList& extraArguments);
    ~RegistryProcess();

    // The port of its "listening on" line; 0 when it did not come in time.
    quint16 waitForPort();
    // "http://ADDRESS:PORT" once the port is known.
    QString url() const;
    // The exit code after SIGTERM; -1 when it did not end cleanly in time.
    int terminate();
    QProcess& process() { return m_process; }

private:
    QString m_address;
    quint16 m_port = 0;
    QProcess m_process;
    QString m_output;
};
