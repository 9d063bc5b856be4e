#pragma once

#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>

// A headless node process of the built program, stopped when destroyed.
class NodeProcess
{
public:
    struct Peer
    {
        QString address;
        bool online = false;
    };

    NodeProcess(const QString& dataDir, const QStringList& extraArguments);
    ~NodeProcess();

    static QString executable();
    // Waits (bounded) until the node's standard output contains the text.
    bool waitForOutput(const QString& text, int timeoutMs = 15000);
    QString output() const { return m_output; }
    // The value of the last "name: value" line, "" when none was printed.
    QString lastValue(const QString& name) const;
    // The peers of the last "peers:" line, by node id.
    QHash<QString, Peer> peers() const;
    QProcess::ProcessState state() const { return m_process.state(); }
    QProcess& process() { return m_process; }
    void kill();

private:
    QProcess m_process;
    QString m_output;
};
