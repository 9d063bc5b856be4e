#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

// Where every error that nothing else handles ends: the log file and the
// crash report. The application keeps running.
namespace ErrorReporter {
using CrashHook = std::function<void(const QString& mapText)>;

// The crash report; a no-op until one is set.
void setCrashHook(CrashHook hook);
// {exception: …, stackTrace: …}
QString mapText(const QString& exception, const QString& stackTrace);
void report(const QString& exception, const QString& stackTrace);
void reportException(std::exception_ptr error);
// Toolkit errors (critical and fatal messages) go to report().
void installToolkitHook();
// The calling thread's stack, one frame per line.
QString currentStackTrace();
}

// Starts a task that nobody awaits; its failure goes to the error reporter
// instead of vanishing with the task.
template<typename T>
void startDetached(QCoro::Task<T> task)
{
    [](QCoro::Task<T> inner) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            ErrorReporter::reportException(std::current_exception());
        }
    }(std::move(task));
}
