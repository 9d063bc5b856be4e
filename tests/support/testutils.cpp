/*
 * Lets plain test code drive the event loop: waitUntil alternates between asking a predicate and
 * processing events, and runTask builds on it to finish a coroutine and pass on its exception. Two
 * small file helpers stand apart.
 */
#include "tests/support/testutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

bool putFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

bool waitUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents can leave deferred deletes pending when called outside a running event
        // loop, so they are delivered explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // After a success here the loop head asks again, so a predicate must stay true once met.
        if (!predicate())
            QThread::usleep(200);
    }
    return true;
}

void runTask(QCoro::Task<> task, int timeoutMs)
{
    bool done = false;
    std::exception_ptr error;
    [](QCoro::Task<> inner, std::exception_ptr& err, bool& finished) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            err = std::current_exception();
        }
        finished = true;
    }(std::move(task), error, done);
    if (!waitUntil([&] { return done; }, timeoutMs)) {
        ADD_FAILURE() << "task did not finish within " << timeoutMs << " ms";
        std::abort();
    }
    if (error)
        std::rethrow_exception(error);
}
