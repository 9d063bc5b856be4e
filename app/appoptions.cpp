/*
 * Turns the command line and two environment variables into one AppOptions. parse() first asks
 * CommandLine::commandIndex() whether a subcommand is present. Arguments before it are read as
 * program options and files, while those from it on are collected for the command, apart from a
 * few options that may follow it. What was read outside a command is also gathered in handOver for
 * a running instance, and carriesSecrets() tells whether a password is among the options. The
 * first bad argument ends the parse with a reason.
 */
#include "app/appoptions.h"

#include "app/commandline.h"
#include "server/nodepwdmgr.h"

#include <QFileInfo>
#include <QUrl>

#include <vector>

namespace {
// "--name value" or "--name=value".
bool takeValue(const QStringList& args, qsizetype& i, const QString& name, QString* value)
{
    // On success i stands on the last argument used, so the caller's ++i moves to the next option.
    // On failure i is unchanged.
    const QString& arg = args[i];
    if (arg == name) {
        if (i + 1 >= args.size())
            return false;
        *value = args[++i];
        return true;
    }
    // Only the first "=" after the name separates: "--connect=phone=pw" is cut at position 9 + 1
    // and gives "phone=pw". "--data-dir=" succeeds with an empty value, so callers that need one
    // test for it themselves.
    if (arg.startsWith(name + QLatin1Char('='))) {
        *value = arg.mid(name.size() + 1);
        return true;
    }
    return false;
}

// Asks for the whole name or the name followed by "=", so "--connector" is not taken for
// "--connect".
bool matches(const QString& arg, const QString& name)
{
    return arg == name || arg.startsWith(name + QLatin1Char('='));
}

// A file manager or launcher may pass file: URLs instead of paths.
QString absoluteFile(const QString& arg)
{
    const QUrl url(arg, QUrl::StrictMode);
    const QString path = url.isLocalFile() ? url.toLocalFile() : arg;
    return QFileInfo(path).absoluteFilePath();
}
}

// The environment is read first and the options overwrite it, so the command line wins; of an
// option given twice, the last value counts unless it is a list. error is written without a null
// test and must point to a string.
std::optional<AppOptions> AppOptions::parse(
    const QStringList& arguments, const QProcessEnvironment& env, QString* error)
{
    AppOptions options;
    options.dataDir = env.value(QStringLiteral("WHARFLINE_DATA_DIR"));
    options.interfaces = env.value(QStringLiteral("WHARFLINE_INTERFACES"));
    // argv holds pointers into these byte arrays, so the vector is filled completely before the
    // first pointer is taken and has to live until commandIndex() returns.
    std::vector<QByteArray> utf8;
    for (const QString& arg : arguments)
        utf8.push_back(arg.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& arg : utf8)
        argv.push_back(arg.constData());
    // Both lists match one to one, so the index is valid in arguments too. An option that takes a
    // value must also be in CommandLine::kValueOptions: if "--connect" were missing there,
    // "--connect ls" would be read as the command ls.
    const int commandAt = CommandLine::commandIndex(int(argv.size()), argv.data());
    bool onlyFiles = false;
    bool commandOnly = false; // past a command's "--"
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // takeValue() may move i, so the start is kept for the hand-over at the end of the loop.
        const qsizetype first = i;
        QString value;
        // For "--verbose ls phone: --data-dir /d" commandAt is 1: the command becomes "ls phone:"
        // and dataDir "/d". Nothing from here on goes into handOver.
        if (commandAt >= 0 && i >= commandAt) {
            // The program's own options may follow a command's arguments.
            if (!commandOnly && matches(arg, QStringLiteral("--data-dir"))) {
                if (!takeValue(arguments, i, QStringLiteral("--data-dir"), &value) || value.isEmpty())
                    return *error = QStringLiteral("--data-dir needs a folder"), std::nullopt;
                options.dataDir = value;
            } else if (!commandOnly && matches(arg, QStringLiteral("--interfaces"))) {
                // An empty value is accepted, unlike for --data-dir. It overrides the environment
                // and leaves the platform's own interfaces in use.
                if (!takeValue(arguments, i, QStringLiteral("--interfaces"), &value))
                    return *error = QStringLiteral("--interfaces needs name=IPv4[,name=IPv4…]"), std::nullopt;
                options.interfaces = value;
            } else if (!commandOnly && arg == QLatin1String("--verbose")) {
                options.verbose = true;
            } else {
                // The "--" itself is kept in the command, so whoever reads it sees where the
                // options end. In "ls -- --verbose" the last word stays an argument of ls.
                commandOnly = commandOnly || arg == QLatin1String("--");
                options.command.append(arg);
            }
            continue;
        }
        // A lone "-" and an empty argument are not files before "--"; they fall through the tests
        // below and end as unknown arguments.
        if (onlyFiles || (!arg.startsWith(QLatin1Char('-')) && !arg.isEmpty())) {
            options.files.append(absoluteFile(arg));
            options.handOver.append(options.files.last());
            continue;
        }
        if (arg == QLatin1String("--")) {
            // The "--" is handed over as well, so the receiving instance also reads what follows
            // as files.
            onlyFiles = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            options.help = true;
        } else if (arg == QLatin1String("--verbose")) {
            options.verbose = true;
        } else if (arg == QLatin1String("--headless")) {
            options.headless = true;
        } else if (arg == QLatin1String("--minimized")) {
            options.minimized = true;
        } else if (arg == QLatin1String("--sync-share")) {
            options.syncShare = true;
        } else if (arg == QLatin1String("--replace")) {
            options.replace = true;
        } else if (matches(arg, QStringLiteral("--data-dir"))) {
            if (!takeValue(arguments, i, QStringLiteral("--data-dir"), &value) || value.isEmpty())
                return *error = QStringLiteral("--data-dir needs a folder"), std::nullopt;
            options.dataDir = value;
        } else if (matches(arg, QStringLiteral("--interfaces"))) {
            if (!takeValue(arguments, i, QStringLiteral("--interfaces"), &value))
                return *error = QStringLiteral("--interfaces needs name=IPv4[,name=IPv4…]"), std::nullopt;
            options.interfaces = value;
        } else if (matches(arg, QStringLiteral("--node-password"))) {
            if (!takeValue(arguments, i, QStringLiteral("--node-password"), &value))
                return *error = QStringLiteral("--node-password needs a value"), std::nullopt;
            // Checked here so that a password the cipher cannot use stops the start with a
            // message.
            if (!NodePwdMgr::isUsablePassword(value))
                return *error = QStringLiteral("--node-password: use ASCII letters, digits and symbols only; "
                                               "other characters cannot key the password cipher peers use"),
                       std::nullopt;
            options.nodePassword = value;
        } else if (matches(arg, QStringLiteral("--connect"))) {
            if (!takeValue(arguments, i, QStringLiteral("--connect"), &value) || value.isEmpty())
                return *error = QStringLiteral("--connect needs TARGET[=PASSWORD]"), std::nullopt;
            options.connectTargets.append(value);
        } else if (matches(arg, QStringLiteral("--share-text"))) {
            // An empty text is allowed; the optional tells it apart from an option that was not
            // given.
            if (!takeValue(arguments, i, QStringLiteral("--share-text"), &value))
                return *error = QStringLiteral("--share-text needs a value"), std::nullopt;
            options.shareText = value;
        } else if (matches(arg, QStringLiteral("--download"))) {
            if (!takeValue(arguments, i, QStringLiteral("--download"), &value) || value.isEmpty())
                return *error = QStringLiteral("--download needs a file uri"), std::nullopt;
            options.downloads.append(value);
        } else if (matches(arg, QStringLiteral("--upload"))) {
            // Only the presence of "=" is tested here. Splitting the path from the folder is left
            // to the user of uploads.
            if (!takeValue(arguments, i, QStringLiteral("--upload"), &value)
                || !value.contains(QLatin1Char('=')))
                return *error = QStringLiteral("--upload needs PATH=DIRURI"), std::nullopt;
            options.uploads.append(value);
        } else {
            *error = QStringLiteral("unknown argument ") + arg;
            return std::nullopt;
        }
        // Copies the option with its value as typed: for "--connect phone" at 3 and 4, first is 3
        // and i is 4, so two arguments; "--connect=phone" is one. Password options are copied too,
        // so carriesSecrets() has to be asked before the list is passed on.
        options.handOver.append(arguments.mid(first, i - first + 1));
    }
    return options;
}

bool AppOptions::carriesSecrets() const
{
    // The option counts as soon as it was given, whatever its value.
    if (nodePassword)
        return true;
    // Any "=" counts, so "phone=" with an empty password is treated as a secret too.
    for (const QString& target : connectTargets) {
        if (target.contains(QLatin1Char('=')))
            return true;
    }
    return false;
}

QString AppOptions::usage()
{
    // The names repeat those in parse() and CommandLine::kCommands, so a new option or command has
    // to be added here as well.
    return QStringLiteral(
        "usage: quaymover [--help] [--headless] [--minimized] [--data-dir DIR] [--interfaces "
        "name=IPv4[,name=IPv4…]]\n"
        "                 [--node-password PWD] [--connect TARGET[=PASSWORD]]… [--share-text TEXT] "
        "[--sync-share]\n"
        "                 [--download URI]… [--upload PATH=DIRURI]… [--replace] [--verbose] [--] [FILE…]\n"
        "       quaymover COMMAND [ARGUMENT…] [--json] [--data-dir DIR] [--interfaces …] [--verbose]\n"
        "\n"
        "commands:\n"
        "  devices   the known devices\n"
        "  ls        the spaces of a device, or a folder's entries\n"
        "  get       download files or folders\n"
        "  send      upload files or folders\n"
        "  clip      print the group's newest shared text, or set this node's\n"
        "  connect   add a device by connection code or address\n"
        "  status    this node's address, code, spaces and running transfers\n"
        "\n"
        "quaymover COMMAND --help tells more; see also quaymover(1).\n");
}
