#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// How a command ends; scripts branch on these.
enum class CliExit : int {
    Done = 0,
    Failed = 1, // some items failed
    Usage = 2, // the command line is wrong, or names no single device
    NotFound = 3, // the device is not known or does not answer
    Refused = 4, // the device refused the password
};

// One command as the user typed it, plus what only the process that read
// the command line can know (its folder, its standard input, whether its
// standard error is a terminal). It travels to a running instance as JSON,
// so that either side carries it out the same way.
struct CliRequest
{
    QString command; // "devices", "ls", …
    QStringList arguments; // positional, in order
    bool json = false;
    bool replace = false;
    bool help = false;
    QString to; // send --to
    QString passwordFile; // connect --password-file
    bool passwordStdin = false; // connect --password-stdin
    // --instance-only: only a running instance carries it out; without one
    // it fails at once instead of starting a node (for shell completion).
    bool instanceOnly = false;

    // Filled in by prepare().
    QString workingFolder;
    std::optional<QString> password;
    std::optional<QString> text; // clip: the text to set

    // command: the subcommand followed by its arguments. None on a usage
    // error, with the reason in *error.
    static std::optional<CliRequest> parse(const QStringList& command, QString* error);
    // Reads what the command needs from this process: the password file or
    // standard input, relative paths made absolute. False with the reason
    // in *error when that fails.
    bool prepare(QString* error);

    nlohmann::ordered_json toJson() const;
    static std::optional<CliRequest> fromJson(const nlohmann::ordered_json& json);

    // The help of one command ("" for an unknown one).
    static QString usage(const QString& command);
};
