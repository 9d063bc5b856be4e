/*
 * Checks that failures nobody handles are turned into a text with message and stack trace, then
 * passed to a crash hook and the log. The hook, the installed logger and the Qt message handler
 * are global and here refer to local objects, so each test resets what it set before it returns.
 */
#include "core/errorreporter.h"
#include "core/logutils.h"

#include "tests/support/testutils.h"

#include <QFile>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

TEST(ErrorReporterTest, MapText)
{
    EXPECT_EQ(ErrorReporter::mapText(QStringLiteral("boom"), QStringLiteral("#0 main")),
              QStringLiteral("{exception: boom, stackTrace: #0 main}"));
}

TEST(ErrorReporterTest, UnawaitedTaskFailureReachesLogFileAndCrashHook)
{
    QTemporaryDir dir;
    FakeClock clock;
    Logger logger(dir.path() + QStringLiteral("/log/"), clock, [](const QString&) {});
    logger.init();
    LogUtils::install(&logger);
    QStringList crashes;
    ErrorReporter::setCrashHook([&](const QString& text) { crashes.append(text); });

    bool thrown = false;
    // The flag is passed as a parameter and not captured. The lambda object is gone once this
    // statement ends, while the coroutine goes on later, so a capture would be read after its end;
    // `thrown` itself outlives the wait below.
    startDetached([](bool& flag) -> QCoro::Task<> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(10);
        // Suspends the task, so the exception is thrown from the event loop after `startDetached`
        // has returned and no caller is left to catch it.
        co_await timer;
        flag = true;
        throw std::runtime_error("unawaited failure");
    }(thrown));
    EXPECT_TRUE(waitUntil([&] { return !crashes.isEmpty(); }));
    EXPECT_TRUE(thrown);
    ASSERT_EQ(crashes.size(), 1);
    EXPECT_TRUE(crashes[0].startsWith(QStringLiteral("{exception: unawaited failure, stackTrace: ")));

    QFile file(logger.getTodayLogFilepath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral(":{exception: unawaited failure")));

    ErrorReporter::setCrashHook({});
    LogUtils::install(nullptr);
}

TEST(ErrorReporterTest, ToolkitCriticalMessageIsReported)
{
    QStringList crashes;
    ErrorReporter::setCrashHook([&](const QString& text) { crashes.append(text); });
    ErrorReporter::installToolkitHook();
    qCritical("toolkit trouble");
    // A null handler brings back Qt's default one.
    qInstallMessageHandler(nullptr);
    ErrorReporter::setCrashHook({});
    ASSERT_EQ(crashes.size(), 1);
    EXPECT_TRUE(crashes[0].startsWith(QStringLiteral("{exception: toolkit trouble, stackTrace: ")));
}
