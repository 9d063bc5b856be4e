#pragma once

#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>

// A node process of the built program, stopped when destroyed. Headless
// unless asked for its window (which the offscreen platform of the tests
// can show).
class NodeProcess
{
public:
    enum class Mode { Headless, Desktop };

    struct Peer
    {
        QString address;
        bool online = false;
    };

    NodeProcess(const QString& dataDir, const QStringList& extraArguments, Mode mode = Mode::Headless);
    ~NodeProcess();

    static QString executable();
    // Waits (bounded) until the node's standard output contains the text.
    bool waitForOutput(const QString& text, int timeoutMs = 15000);
    QString output() const { return m_output; }
    // Waits (bounded) until the node's log on standard error contains the text.
    bool waitForLog(const QString& text, int timeoutMs = 15000);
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
    QString m_log;
};
