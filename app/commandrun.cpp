/*
 * Runs a subcommand in one of two ways. With a program already running, the request from
 * sessionRequest() goes to serveSession() there, and playSession() replays the output lines it
 * sends back until one carries the exit code. Otherwise runOwnNode() starts a node in this process
 * and runs the command on it. Both ways end in the same CliRunner and differ in the sink and in
 * the time to wait for the group.
 */
#include "app/commandrun.h"

#include "app/application.h"
#include "cli/clichannel.h"
#include "cli/cliconsole.h"
#include "cli/clirunner.h"
#include "core/jsonutils.h"
#include "server/selftransfernode.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIODevice>
#include <QLocalSocket>
#include <QPointer>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <cstdio>

namespace {
// Every peer that lists this node pushes its list to it within two sync
// periods: a peer skips a node it synced with less than one period ago, so
// the push after an earlier command's node can wait for the next tick.
constexpr std::chrono::milliseconds kGroupWait { 11000 };
// Limits two waits: for a running program to finish starting, and for the own server to come up.
constexpr qint64 kStartTimeoutMs = 15000;

CliServices servicesOf(Application& app, std::chrono::milliseconds groupWait)
{
    return CliServices { app.selfNode(), app.nodeMgr(), app.transferMgrs(), app.shareClipBoardMgr(),
        app.saveDirMgr(), app.peerTlsPins(), app.callContext(), app.installationId(), groupWait };
}
}

namespace CommandRun {
QByteArray sessionRequest(const CliRequest& request)
{
    // dump() without an indent writes a single line and escapes line breaks inside strings. The
    // "command" key is the one serveSession() looks up.
    return QByteArray::fromStdString(nlohmann::ordered_json { { "command", request.toJson() } }.dump());
}

int playSession(QIODevice& channel)
{
    CliConsole console(stdout, stderr, CliConsole::stderrIsTerminal());
    auto* socket = qobject_cast<QLocalSocket*>(&channel);
    QByteArray buffer;
    for (;;) {
        buffer += channel.readAll();
        // Takes out complete lines only. From "abc\nde" it plays "abc" and keeps "de" until the
        // rest arrives.
        for (qsizetype end; (end = buffer.indexOf('\n')) >= 0;) {
            const QByteArray line = buffer.left(end);
            buffer.remove(0, end + 1);
            if (const std::optional<int> exit = CliChannelSink::play(line, console))
                return *exit;
        }
        // A transfer may be silent for long; only the end of the
        // connection ends the wait.
        if (!channel.waitForReadyRead(1000)) {
            // waitForReadyRead() also answers false after a silent second, so the state decides.
            // Bytes still waiting in a closed socket are read first, as the exit code may be among
            // them.
            if (!channel.isOpen()
                || (socket && socket->state() != QLocalSocket::ConnectedState
                    && socket->bytesAvailable() == 0))
                break;
        }
    }
    console.err(QStringLiteral("the running program ended before the command did\n"));
    return int(CliExit::Failed);
}

// ready is a reference that is read again after each sleep, so the flag has to outlive the
// coroutine. The request is held by value for the same reason.
QCoro::Task<> serveSession(Application& app, const bool& ready, QByteArray request, QIODevice* channel)
{
    CliChannelSink sink(channel);
    const nlohmann::ordered_json json
        = JsonUtils::parse(std::string_view(request.constData(), size_t(request.size())));
    const auto it = json.is_object() ? json.find("command") : json.end();
    std::optional<CliRequest> parsed;
    if (it != json.end())
        parsed = CliRequest::fromJson(*it);
    if (!parsed) {
        sink.err(QStringLiteral("the running program cannot read this command\n"));
        sink.finish(int(CliExit::Usage));
        co_return;
    }
    QElapsedTimer waited;
    waited.start();
    // Looks every 100 ms, about 150 times at most, and gives up early when the client has gone.
    while (!ready && waited.elapsed() < kStartTimeoutMs && sink.connected())
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    if (!ready) {
        sink.err(QStringLiteral("the running program did not finish starting\n"));
        sink.finish(int(CliExit::Failed));
        co_return;
    }
    // No wait for the group: this node has been running and did not start just for the command.
    CliRunner runner(servicesOf(app, std::chrono::milliseconds(0)));
    const int exit = co_await runner.run(std::move(*parsed), sink);
    sink.finish(exit);
}

QCoro::Task<> runOwnNode(Application& app, CliRequest request)
{
    CliConsole console(stdout, stderr, CliConsole::stderrIsTerminal());
    co_await app.init();
    SelfTransferNode& node = app.selfNode();
    // Reached by its peers, which bring it the group, and able to connect.
    node.startServer();
    QElapsedTimer waited;
    waited.start();
    // A server that does not come up in time is no reason to stop; the command runs anyway.
    while (node.state() != EServerState::ESS_Started && waited.elapsed() < kStartTimeoutMs)
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    // status and clip get no warning here, while the other commands do.
    if (node.state() != EServerState::ESS_Started && request.command != QLatin1String("status")
        && request.command != QLatin1String("clip"))
        console.err(QStringLiteral("this node could not start serving; peers will not reach it\n"));
    CliRunner runner(servicesOf(app, kGroupWait));
    const int exit = co_await runner.run(std::move(request), console);
    // Ends the event loop with the command's code. Qt ignores the call when no loop runs, so this
    // coroutine has to finish inside one.
    QCoreApplication::exit(exit);
}
}
