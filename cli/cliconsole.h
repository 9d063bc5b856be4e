#pragma once

#include "cli/clisink.h"

#include <QElapsedTimer>

#include <cstdio>

// Prints a command's output on this process's standard output and error.
// A progress bar with speed and time left is drawn on standard error only
// when that is a terminal; a pipe or a file gets none.
class CliConsole : public CliSink
{
public:
    CliConsole(std::FILE* out, std::FILE* err, bool terminal);
    // For this process's own streams.
    static bool stderrIsTerminal();

    void out(const QString& text) override;
    void err(const QString& text) override;
    void progress(const CliProgress& progress) override;
    void progressEnd() override;

    // The bar's line for a transfer that moved `done` bytes in `elapsedMs`.
    static QString barLine(const CliProgress& progress, qint64 elapsedMs, int width);

private:
    void clearBar();

    std::FILE* m_out;
    std::FILE* m_err;
    bool m_terminal;
    bool m_barShown = false;
    QString m_barName;
    QElapsedTimer m_started;
    QElapsedTimer m_lastDrawn;
};
