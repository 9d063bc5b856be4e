#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// Command-line and environment settings of one run.
struct AppOptions
{
    QString dataDir;            // --data-dir / WHARFLINE_DATA_DIR
    QString interfaces;         // --interfaces / WHARFLINE_INTERFACES
    bool headless = false;      // --headless
    std::optional<QString> nodePassword; // --node-password
    QStringList connectTargets; // --connect TARGET[=PASSWORD], repeatable
    std::optional<QString> shareText;    // --share-text
    bool syncShare = false;     // --sync-share
    // From the first peer reached with --connect, into the default space.
    QStringList downloads;      // --download URI, repeatable
    QStringList uploads;        // --upload PATH=DIRURI, repeatable
    // --replace: a download replaces a local file of the same name instead
    // of taking a free name beside it.
    bool replace = false;
    bool help = false; // --help, -h
    // --verbose: the log's framed blocks also on standard error, which a
    // command otherwise keeps for its messages.
    bool verbose = false;
    // A subcommand and its arguments ("ls", "phone:"), without the
    // program's own options, which may stand before or after them; empty
    // without one.
    QStringList command;
    // --minimized: the window starts hidden in the tray (minimised where
    // there is none); what the session's autostart entry asks for.
    bool minimized = false;
    // FILE… (paths or file: URLs), as absolute paths: offered for sending
    // to a peer the user picks.
    QStringList files;
    // The arguments as a running instance receives them: the files as
    // absolute paths, since that instance has a working folder of its own.
    QStringList handOver;

    // Options that carry a password: they act only in the process that was
    // started and are never handed to a running instance.
    bool carriesSecrets() const;

    // arguments: without the program name. On failure answers none and
    // puts the reason into *error.
    static std::optional<AppOptions> parse(const QStringList& arguments, const QProcessEnvironment& env,
                                           QString* error);
    static QString usage();
};
