/*
 * Carries a command's output between two processes as lines of JSON. The sending side turns each
 * sink call into one object and writes it through send(), which drops the line when the device is
 * gone or closed; finish() must come last because it closes the device. On the receiving side
 * play() takes one such line, repeats the call on a local sink, and hands back the exit code once
 * that arrives.
 */
#include "cli/clichannel.h"

#include "core/jsonutils.h"

#include <QIODevice>

#include <nlohmann/json.hpp>

CliChannelSink::CliChannelSink(QIODevice* channel)
    : m_channel(channel)
{
}

void CliChannelSink::send(const QByteArray& line)
{
    // dump() without an indent escapes line breaks inside strings, so a text of several lines
    // still makes one line, and the '\n' added here only marks the end of an object.
    if (connected())
        m_channel->write(line + '\n');
}

bool CliChannelSink::connected() const
{
    return m_channel && m_channel->isOpen();
}

void CliChannelSink::out(const QString& text)
{
    send(QByteArray::fromStdString(nlohmann::ordered_json { { "out", text.toStdString() } }.dump()));
}

void CliChannelSink::err(const QString& text)
{
    send(QByteArray::fromStdString(nlohmann::ordered_json { { "err", text.toStdString() } }.dump()));
}

void CliChannelSink::progress(const CliProgress& progress)
{
    nlohmann::ordered_json json;
    json["progress"]
        = { { "name", progress.name.toStdString() }, { "done", progress.done }, { "total", progress.total } };
    send(QByteArray::fromStdString(json.dump()));
}

void CliChannelSink::progressEnd()
{
    send(QByteArrayLiteral("{\"progressEnd\":true}"));
}

void CliChannelSink::finish(int exitCode)
{
    send(QByteArray::fromStdString(nlohmann::ordered_json { { "exit", exitCode } }.dump()));
    if (connected())
        m_channel->close();
}

std::optional<int> CliChannelSink::play(const QByteArray& line, CliSink& sink)
{
    const nlohmann::ordered_json json
        = JsonUtils::parse(std::string_view(line.constData(), size_t(line.size())));
    if (!json.is_object())
        return std::nullopt;
    // A key whose value has another type counts as absent, so {"out": 5} falls through the tests
    // below and is skipped.
    const auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    if (const auto value = text("out"))
        sink.out(*value);
    else if (const auto value = text("err"))
        sink.err(*value);
    else if (json.contains("progressEnd"))
        sink.progressEnd();
    else if (const auto it = json.find("progress"); it != json.end() && it->is_object()) {
        CliProgress progress;
        progress.name = QString::fromStdString(it->value("name", std::string()));
        progress.done = it->value("done", qint64(0));
        progress.total = it->value("total", qint64(0));
        sink.progress(progress);
    } else if (const auto it = json.find("exit"); it != json.end() && it->is_number_integer())
        return it->get<int>();
    return std::nullopt;
}
