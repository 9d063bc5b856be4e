/*
 * Writes log entries as boxes of line characters to a console sink and, when asked, to a file
 * named after the date. LogUtils forwards to one installed Logger through a pointer it does not
 * own, and the Logger's e() and d() drop entries until init() has run. Console entries carry no
 * time; file entries get a line with the time and a level letter. The file is chosen once, in
 * init().
 */
#include "core/logutils.h"

#include "core/baselogutils.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {
const QString kTopLine = QStringLiteral("┌") + QString(119, QChar(0x2500));
const QString kMidLine = QStringLiteral("├") + QString(119, QChar(0x2504));
const QString kBottomLine = QStringLiteral("└") + QString(119, QChar(0x2500));

Logger* g_logger = nullptr;

QString frame(const QString& text, const QString& stamp)
{
    QString out = kTopLine + QLatin1Char('\n');
    // An empty stamp, as the console passes, leaves out both the stamp line and the divider.
    if (!stamp.isEmpty())
        out += QStringLiteral("│ ") + stamp + QLatin1Char('\n') + kMidLine + QLatin1Char('\n');
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        out += QStringLiteral("│ ") + line + QLatin1Char('\n');
    out += kBottomLine + QLatin1Char('\n');
    return out;
}
}

Logger::Logger(QString logDir, const Clock& clock, ConsoleSink sink)
    : m_logDir(std::move(logDir))
    , m_clock(clock)
    , m_sink(std::move(sink))
{
    // An empty std::function would throw when called, so a missing sink is replaced here.
    if (!m_sink) {
        m_sink = [](const QString& text) {
            const QByteArray bytes = text.toUtf8();
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
            std::fflush(stderr);
        };
    }
}

void Logger::init()
{
    if (m_initialised)
        return;
    QDir().mkpath(getLogPath());
    m_file.setFileName(getTodayLogFilepath());
    // Failure does not stop the logger: writeFile() returns early and the console goes on. The
    // message goes to BaseLogUtils because e() still drops entries at this point.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        BaseLogUtils::e(QString(), QStringLiteral("cannot open log file ") + m_file.fileName());
    // Must be set before the calls below, whose entries would otherwise be dropped.
    m_initialised = true;
    // Writing before the clean-up gives today's file a fresh modification time; without it, a file
    // last written at 00:05 would count as expired at a 23:00 restart.
    d(QStringLiteral("open log logfilepath = ") + m_file.fileName(), true);
    deleteExpireLogFiles();
}

void Logger::e(const QString& message, bool logFile)
{
    if (!m_initialised)
        return;
    // The console copy is cut: 2000 characters give entries of 900, 900 and 200. The file gets the
    // message whole, and an empty message reaches the file alone.
    for (qsizetype pos = 0; pos < message.size(); pos += kConsoleChunk)
        writeConsole(QLatin1Char(':') + message.mid(pos, kConsoleChunk));
    if (logFile)
        writeFile(Level::Error, QLatin1Char(':') + message);
}

void Logger::d(const QString& message, bool logFile)
{
    if (!m_initialised)
        return;
    writeConsole(QLatin1Char(':') + message);
    if (logFile)
        writeFile(Level::Debug, QLatin1Char(':') + message);
}

QString Logger::getLogPath() const
{
    return m_logDir;
}

QString Logger::getTodayLogFilepath() const
{
    return m_logDir + TimeFormat::formatYMDFilename(m_clock.nowMs()) + QStringLiteral(".log");
}

void Logger::deleteExpireLogFiles()
{
    const qint64 now = m_clock.nowMs();
    // Takes in everything in the folder, not just log files: hidden entries and subfolders expire
    // too, so nothing lasting may be kept here. A link is removed itself, not what it points to.
    const QFileInfoList entries
        = QDir(m_logDir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QDateTime modified = entry.lastModified();
        d(QStringLiteral("修改时间: ") + modified.toString(Qt::ISODateWithMs));
        // Age counts from the last change. The limit is 60,480 s, so an entry changed 16 h ago
        // (57,600 s) stays and one of 17 h (61,200 s) goes.
        if (modified.toMSecsSinceEpoch() + kExpiryMs >= now)
            continue;
        // An entry that cannot be removed is skipped; start-up waits for this.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

void Logger::writeConsole(const QString& text)
{
    m_sink(frame(text, {}));
}

void Logger::writeFile(Level level, const QString& text)
{
    if (!m_file.isOpen())
        return;
    const QString stamp = QDateTime::fromMSecsSinceEpoch(m_clock.nowMs()).toString(QStringLiteral("HH:mm:ss.zzz"))
        + (level == Level::Error ? QStringLiteral(" E") : QStringLiteral(" D"));
    m_file.write(frame(text, stamp).toUtf8());
    // Hands each entry to the system at once, so it survives if the process dies right after.
    m_file.flush();
}

namespace LogUtils {
void install(Logger* logger)
{
    g_logger = logger;
}

void e(const QString& message, bool logFile)
{
    if (g_logger)
        g_logger->e(message, logFile);
}

void d(const QString& message, bool logFile)
{
    if (g_logger)
        g_logger->d(message, logFile);
}
}

namespace TimeFormat {
QString formatYMDFilename(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).date().toString(QStringLiteral("yyyy-MM-dd"));
}
}
