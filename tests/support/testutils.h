#pragma once

#include "core/logutils.h"
#include "platform/clock.h"
#include "platform/connectivity.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

class FakeClock : public Clock
{
public:
    explicit FakeClock(qint64 now = 1'700'000'000'000)
        : m_now(now)
    {
    }
    qint64 nowMs() const override { return m_now; }
    void advance(qint64 ms) { m_now += ms; }
    void set(qint64 ms) { m_now = ms; }

private:
    qint64 m_now;
};

class FakeConnectivity : public Connectivity
{
public:
    ConnectivityState state = ConnectivityState::wifi;
    ConnectivityState check() override { return state; }
    void emitEvent(ConnectivityState s)
    {
        state = s;
        Q_EMIT stateChanged(s);
    }
};

// The console lines of the process's log while it lives.
struct LogCapture
{
    QTemporaryDir dir;
    FakeClock clock;
    QString console;
    Logger logger { dir.path() + QStringLiteral("/log/"), clock,
        [this](const QString& text) { console += text; } };
    LogCapture()
    {
        logger.init();
        console.clear();
        LogUtils::install(&logger);
    }
    ~LogCapture() { LogUtils::install(nullptr); }
};

// Writes a whole file, making its folders; false when it could not.
bool putFile(const QString& path, const QByteArray& bytes);
// A file's bytes; "(missing)" when it cannot be read.
QByteArray fileBytes(const QString& path);

// Spins the event loop until the predicate holds or the deadline passes.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 5000);

// Runs a task to completion on the event loop, failing the test when it
// takes longer than the watchdog allows.
template <typename T> T runTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    [](QCoro::Task<T> inner, std::optional<T>& out, std::exception_ptr& err,
        bool& finished) -> QCoro::Task<> {
        try {
            out = co_await std::move(inner);
        } catch (...) {
            err = std::current_exception();
        }
        finished = true;
    }(std::move(task), result, error, done);
    if (!waitUntil([&] { return done; }, timeoutMs)) {
        ADD_FAILURE() << "task did not finish within " << timeoutMs << " ms";
        std::abort(); // the task still refers to this frame
    }
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

void runTask(QCoro::Task<> task, int timeoutMs = 10000);
