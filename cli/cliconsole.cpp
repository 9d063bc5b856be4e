/*
 * Prints text at once and keeps one progress bar on standard error. progress() starts a clock for
 * each new name, thins out the redraws and has barLine() compose the text. Before other text is
 * printed, out() and err() wipe the bar, and a later progress() draws it again with its clock
 * still running. progressEnd() also forgets the name, so that a later transfer of the same name
 * starts its clock from zero.
 */
#include "cli/cliconsole.h"

#include <QLocale>

#include <algorithm>

#include <unistd.h>

namespace {
// Redrawing more often only flickers.
constexpr qint64 kRedrawMs = 200;
constexpr int kBarWidth = 24;

// Flushing every time keeps the order right when both streams show on one terminal, and makes a
// bar visible that has no line break.
void write(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// 3725 gives 1:02:05, and 125 gives 02:05.
QString duration(qint64 seconds)
{
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
}

CliConsole::CliConsole(std::FILE* out, std::FILE* err, bool terminal)
    : m_out(out)
    , m_err(err)
    , m_terminal(terminal)
{
}

bool CliConsole::stderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

void CliConsole::out(const QString& text)
{
    clearBar();
    write(m_out, text);
}

void CliConsole::err(const QString& text)
{
    clearBar();
    write(m_err, text);
}

void CliConsole::progress(const CliProgress& progress)
{
    if (!m_terminal)
        return;
    // The first call for a name skips the 200 ms limit below, so a new transfer shows at once.
    if (progress.name != m_barName || !m_started.isValid()) {
        m_barName = progress.name;
        m_started.start();
    } else if (m_lastDrawn.isValid() && m_lastDrawn.elapsed() < kRedrawMs) {
        return;
    }
    m_lastDrawn.start();
    write(m_err,
        QLatin1Char('\r') + barLine(progress, m_started.elapsed(), kBarWidth) + QStringLiteral("\x1b[K"));
    m_barShown = true;
}

void CliConsole::progressEnd()
{
    clearBar();
    m_barName.clear();
    m_started.invalidate();
}

void CliConsole::clearBar()
{
    if (!m_barShown)
        return;
    write(m_err, QStringLiteral("\r\x1b[K"));
    m_barShown = false;
}

QString CliConsole::barLine(const CliProgress& progress, qint64 elapsedMs, int width)
{
    const QLocale c = QLocale::c();
    QString line = progress.name + QLatin1Char(' ');
    const qint64 speed = elapsedMs > 0 ? progress.done * 1000 / elapsedMs : 0;
    if (progress.total > 0) {
        const qint64 done = std::clamp<qint64>(progress.done, 0, progress.total);
        // With 50 of 200 bytes and a width of 24, six '#' and eighteen '-' are drawn, followed by
        // 25%.
        const int filled = int(done * width / progress.total);
        line += QLatin1Char('[') + QString(filled, QLatin1Char('#'))
            + QString(width - filled, QLatin1Char('-'))
            + QStringLiteral("] %1% ").arg(done * 100 / progress.total, 3);
        line += c.formattedDataSize(done) + QLatin1Char('/') + c.formattedDataSize(progress.total);
    } else {
        line += c.formattedDataSize(progress.done);
    }
    line += QStringLiteral(" %1/s").arg(c.formattedDataSize(speed));
    if (progress.total > 0 && speed > 0)
        line += QStringLiteral(" %1 left").arg(duration((progress.total - progress.done) / speed));
    return line;
}
