/*
 * Runs a Logger on a temporary folder, with a fake clock and a callback that collects the console
 * output, so that both outputs can be read back. Nothing is written until init() has run, so the
 * other fixture tests call it before they check any output. They then log and compare the framed
 * text in today's file with the collected console entries. Expiry of old files at init() and the
 * daily file name are checked as well.
 */
#include "core/logutils.h"

#include "tests/support/testutils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {
struct LogFixture : ::testing::Test
{
    // Members are built in this order and destroyed in reverse: the logger takes its path from dir
    // and refers to clock and console, so it has to stay last.
    QTemporaryDir dir;
    // Starting at the real time keeps the clock in line with the modification times the file
    // system puts on new files.
    FakeClock clock { QDateTime::currentMSecsSinceEpoch() };
    QStringList console;
    Logger logger { dir.path() + QStringLiteral("/log/"), clock,
                    [this](const QString& text) { console.append(text); } };

    // Opens the file anew on each call while the logger is still alive, so text held back in a
    // buffer would be missed. A file that cannot be opened reads as empty.
    QString fileText()
    {
        QFile file(logger.getTodayLogFilepath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The message lines of each framed console entry.
    QStringList consoleMessages() const
    {
        // Gives one element per console entry, even if no line of it carries the bar, so indexes
        // match those of console. The bar and its blank are two characters, hence mid(2).
        QStringList out;
        for (const QString& entry : console) {
            const QStringList lines = entry.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QStringList body;
            for (const QString& line : lines) {
                if (line.startsWith(QStringLiteral("│ ")))
                    body.append(line.mid(2));
            }
            out.append(body.join(QLatin1Char('\n')));
        }
        return out;
    }
};
}

TEST_F(LogFixture, NothingIsWrittenBeforeInit)
{
    logger.e(QStringLiteral("early"), true);
    logger.d(QStringLiteral("early"), true);
    EXPECT_TRUE(console.isEmpty());
    EXPECT_FALSE(QFile::exists(logger.getTodayLogFilepath()));
}

TEST_F(LogFixture, LongErrorIsChunkedOnConsoleAndWholeInFile)
{
    logger.init();
    // Drops whatever init() printed, so that index 0 is the first piece of the error.
    console.clear();
    QString message;
    // 2,000 characters split into 900, 900 and 200. The alphabet repeats every 26, so the second
    // piece starts with "q" and a cut off by one would show.
    for (int i = 0; i < 2000; ++i)
        message += QChar(u'a' + i % 26);
    logger.e(message, true);
    const QStringList messages = consoleMessages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0], QLatin1Char(':') + message.mid(0, 900));
    EXPECT_EQ(messages[1], QLatin1Char(':') + message.mid(900, 900));
    EXPECT_EQ(messages[2], QLatin1Char(':') + message.mid(1800));
    const QString entry = QStringLiteral("│ :") + message + QLatin1Char('\n');
    EXPECT_EQ(entry.size() - 3, 2001); // "│ " prefix and newline around the 2,001-character entry
    EXPECT_TRUE(fileText().contains(entry));
}

TEST_F(LogFixture, EmptyErrorWritesOnlyTheFileEntry)
{
    logger.init();
    console.clear();
    // An empty message has no piece to print, yet the file still gets an entry with the bare
    // colon.
    logger.e(QString(), true);
    EXPECT_TRUE(console.isEmpty());
    EXPECT_TRUE(fileText().contains(QStringLiteral("│ :\n")));
}

TEST_F(LogFixture, FileEntryIsFramedWithTimeOfDay)
{
    logger.init();
    logger.d(QStringLiteral("hello"), true);
    const QString text = fileText();
    const QString top = QStringLiteral("┌") + QString(119, QChar(0x2500));
    EXPECT_TRUE(text.contains(top));
    EXPECT_TRUE(text.contains(QStringLiteral("└") + QString(119, QChar(0x2500))));
    // The clock has not moved since the entry was logged, so formatting its time in the local zone
    // gives the same stamp.
    const QString stamp = QDateTime::fromMSecsSinceEpoch(clock.nowMs()).toString(QStringLiteral("HH:mm:ss.zzz"));
    EXPECT_TRUE(text.contains(stamp)) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("│ :hello\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("open log logfilepath = ") + logger.getTodayLogFilepath()));
}

TEST_F(LogFixture, SecondStartAppendsToTheSameFile)
{
    logger.init();
    logger.d(QStringLiteral("first run"), true);
    // Same folder and same clock mean the same file name, and the first logger is still alive; the
    // second init() must not truncate the file.
    Logger second(logger.getLogPath(), clock, [](const QString&) {});
    second.init();
    second.d(QStringLiteral("second run"), true);
    const QString text = fileText();
    EXPECT_TRUE(text.contains(QStringLiteral("first run")));
    EXPECT_TRUE(text.contains(QStringLiteral("second run")));
}

TEST_F(LogFixture, ExpiredFilesGoAtInit)
{
    const QString logDir = logger.getLogPath();
    // The folder has to exist before init(), since the aged files must already be there when it
    // looks for expired ones.
    QDir().mkpath(logDir);
    // The limit lies between the two ages: 16 hours stays, 17 hours goes.
    const struct
    {
        const char* name;
        qint64 ageMs;
        bool kept;
    } cases[] = { { "old.log", 17 * 3600 * 1000LL, false }, { "recent.log", 16 * 3600 * 1000LL, true } };
    for (const auto& c : cases) {
        QFile file(logDir + QString::fromLatin1(c.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush(); // a later flush would stamp the file anew
        ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(clock.nowMs() - c.ageMs),
                                     QFileDevice::FileModificationTime));
    }
    logger.init();
    for (const auto& c : cases)
        EXPECT_EQ(QFile::exists(logDir + QString::fromLatin1(c.name)), c.kept) << c.name;
    EXPECT_TRUE(QFile::exists(logger.getTodayLogFilepath()));
}

TEST(TimeFormatTest, DailyFileName)
{
    // One second before local midnight. West of UTC this moment is already 10 March in UTC, so
    // only the local date gives the expected name.
    const QDateTime local(QDate(2026, 3, 9), QTime(23, 59, 59));
    EXPECT_EQ(TimeFormat::formatYMDFilename(local.toMSecsSinceEpoch()), QStringLiteral("2026-03-09"));
}
