#pragma once

#include <QString>

// A transfer's progress, as a terminal's progress bar shows it.
struct CliProgress
{
    QString name;
    qint64 done = 0;
    qint64 total = 0; // 0 or less: not known
};

// Where a command's output goes: results to standard output, messages to
// standard error, progress to a bar where there is a terminal. The
// process that read the command line prints it; a running instance that
// carries the command out sends it there.
class CliSink
{
public:
    virtual ~CliSink() = default;
    // Whole lines, each ending in a line break.
    virtual void out(const QString& text) = 0;
    virtual void err(const QString& text) = 0;
    virtual void progress(const CliProgress& progress) = 0;
    // The transfer that progressed ended; its bar goes.
    virtual void progressEnd() = 0;
    // Nobody reads any more (the process that asked ended, by Ctrl+C for
    // one): what the command runs is stopped.
    virtual bool abandoned() const { return false; }
};
