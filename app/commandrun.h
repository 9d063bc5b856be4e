#pragma once

#include "cli/clirequest.h"

#include <QByteArray>

#include <qcoro/qcorotask.h>

class Application;
class QIODevice;

// The command line's two ways to run: carried out by the running instance
// over its private channel, or by a node started for the command alone.
namespace CommandRun {
// The line that asks the running instance to carry out a command.
QByteArray sessionRequest(const CliRequest& request);
// Plays the instance's answer on this process's standard output and error
// until it ends; the command's exit code.
int playSession(QIODevice& channel);
// In the running instance: carries out a request that arrived on the
// channel and answers on it. Waits for start-up to finish first.
QCoro::Task<> serveSession(Application& app, const bool& ready, QByteArray request, QIODevice* channel);
// A node of its own: starts its server, runs the command and ends the
// event loop with the command's exit code.
QCoro::Task<> runOwnNode(Application& app, CliRequest request);
}
