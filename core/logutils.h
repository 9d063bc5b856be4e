#pragma once

#include <QFile>
#include <QString>

#include <functional>

class Clock;

// The levelled log: framed entries on the console and, on request, in one
// file per day under the log folder. One instance per process, installed
// by the start-up code and reached through the static LogUtils facade.
class Logger
{
public:
    using ConsoleSink = std::function<void(const QString& text)>;

    // logDir is the log folder with trailing separator. The default sink
    // writes to standard error.
    Logger(QString logDir, const Clock& clock, ConsoleSink sink = {});

    // Opens today's file and removes expired files; no-op the second time.
    void init();
    bool isInitialised() const { return m_initialised; }

    void e(const QString& message, bool logFile = false);
    void d(const QString& message, bool logFile = false);

    QString getLogPath() const;
    QString getTodayLogFilepath() const;
    void deleteExpireLogFiles();

    // 16 h 48 min, kept as the product has always had it.
    static constexpr qint64 kExpiryMs = 60'480'000;
    static constexpr qsizetype kConsoleChunk = 900;

private:
    enum class Level { Error, Debug };
    void writeConsole(const QString& text);
    void writeFile(Level level, const QString& text);

    QString m_logDir;
    const Clock& m_clock;
    ConsoleSink m_sink;
    QFile m_file;
    bool m_initialised = false;
};

namespace LogUtils {
// The process's logger; entries written before one is installed and
// initialised are dropped.
void install(Logger* logger);
void e(const QString& message, bool logFile = false);
void d(const QString& message, bool logFile = false);
}

namespace TimeFormat {
// Local date as yyyy-MM-dd for the given time in ms since the epoch.
QString formatYMDFilename(qint64 msSinceEpoch);
}
