#pragma once

#include "cli/clisink.h"

#include <QByteArray>
#include <QPointer>

#include <optional>

class QIODevice;

// A command's output on its way from a running instance to the process
// that read the command line: one JSON object per line ({"out": text},
// {"err": text}, {"progress": {...}}, {"progressEnd": true}, and last
// {"exit": code}).
class CliChannelSink : public CliSink
{
public:
    // The channel may go at any time (the other process ended).
    explicit CliChannelSink(QIODevice* channel);

    void out(const QString& text) override;
    void err(const QString& text) override;
    void progress(const CliProgress& progress) override;
    void progressEnd() override;
    bool abandoned() const override { return !connected(); }
    // Sends the exit code and closes the channel.
    void finish(int exitCode);
    // False once the other end went.
    bool connected() const;

    // Plays one received line into `sink`; the exit code when it ends the
    // command. A line that is not ours is skipped.
    static std::optional<int> play(const QByteArray& line, CliSink& sink);

private:
    void send(const QByteArray& line);

    QPointer<QIODevice> m_channel;
};
