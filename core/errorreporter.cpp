/*
 * Turns errors into one text that goes to the log file and then to the crash hook. Exceptions are
 * unpacked to their message, and critical and fatal Qt messages come in through a message handler;
 * both paths end in report(). The hook, the previous handler and the reporting flag are shared by
 * the whole process.
 */
#include "core/errorreporter.h"

#include "core/logutils.h"

#include <QtGlobal>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define WHARFLINE_HAS_BACKTRACE 1
#endif

#include <typeinfo>

namespace {
ErrorReporter::CrashHook g_crashHook;
QtMessageHandler g_previousHandler = nullptr;
bool g_reporting = false;

void toolkitMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // A critical message raised while a report runs skips report() and goes on to the previous
    // handler.
    if ((type == QtCriticalMsg || type == QtFatalMsg) && !g_reporting)
        ErrorReporter::report(message, ErrorReporter::currentStackTrace());
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
}

namespace ErrorReporter {
void setCrashHook(CrashHook hook)
{
    g_crashHook = std::move(hook);
}

QString mapText(const QString& exception, const QString& stackTrace)
{
    return QStringLiteral("{exception: ") + exception + QStringLiteral(", stackTrace: ") + stackTrace
        + QLatin1Char('}');
}

void report(const QString& exception, const QString& stackTrace)
{
    // A report that itself raises a toolkit error must not loop.
    g_reporting = true;
    const QString text = mapText(exception, stackTrace);
    LogUtils::e(text, true);
    if (g_crashHook)
        g_crashHook(text);
    g_reporting = false;
}

void reportException(std::exception_ptr error)
{
    QString text;
    // Rethrowing is how the object inside an exception_ptr is reached; the pointer must not be
    // null.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("unknown error");
    }
    report(text, currentStackTrace());
}

void installToolkitHook()
{
    g_previousHandler = qInstallMessageHandler(toolkitMessageHandler);
}

QString currentStackTrace()
{
#ifndef WHARFLINE_HAS_BACKTRACE
    return {};
#else
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    QString trace;
    // backtrace_symbols returns null when it runs out of memory, which leaves the trace empty.
    for (int i = 0; symbols && i < count; ++i)
        trace += QString::fromLocal8Bit(symbols[i]) + QLatin1Char('\n');
    // The strings lie in the same block as the array, so one free() releases them.
    free(symbols);
    return trace;
#endif
}
}
