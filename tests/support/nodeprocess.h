#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A headless node process of the built program, stopped when destroyed.
class NodeProcess
{
public:
    NodeProcess(const QString& dataDir, const QStringList& extraArguments);
    ~NodeProcess();

    static QString executable();
    // Waits (bounded) until the node's standard output contains the text.
    bool waitForOutput(const QString& text, int timeoutMs = 15000);
    QString output() const { return m_output; }
    QProcess::ProcessState state() const { return m_process.state(); }
    QProcess& process() { return m_process; }
    void kill();

private:
    QProcess m_process;
    QString m_output;
};
