/*
 * Turns the words of a command line into a CliRequest and converts it to and from JSON. parse()
 * checks options and argument counts against a table of commands without opening any file;
 * prepare() then gathers what belongs to the process the user typed in: its current folder,
 * standard input and the password file. toJson() packs the result for another process and
 * fromJson() unpacks it, so prepare() has to run before toJson(). The same table supplies the help
 * texts.
 */
#include "cli/clirequest.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {
// A new command needs a row of this type before parse() accepts it; options of its own are tested
// by name in parse().
struct CommandShape
{
    const char* name;
    int minArguments;
    int maxArguments; // -1: any number
    const char* usage;
};

const CommandShape kShapes[] = {
    { "devices", 0, 0,
        "usage: quaymover devices [--json]\n"
        "The known devices: id, name, address, online or offline, encrypted or not.\n" },
    { "ls", 1, 1,
        "usage: quaymover ls DEVICE[:SPACE[/PATH]] [--json]\n"
        "The spaces of a device, or the entries of a folder (name, kind, size, modification time).\n" },
    { "get", 1, -1,
        "usage: quaymover get DEVICE:SPACE/PATH… [DEST] [--replace] [--json]\n"
        "Downloads files or folders into DEST (the current folder by default). An existing file\n"
        "of the same name is kept and the download takes a free name beside it, unless --replace.\n" },
    { "send", 1, -1,
        "usage: quaymover send PATH… --to DEVICE[:SPACE[/PATH]] [--replace] [--json]\n"
        "Uploads files or folders, into the device's default space unless a space is named.\n" },
    { "clip", 0, 1,
        "usage: quaymover clip [TEXT | -] [--json]\n"
        "Without an argument: prints the group's newest shared text, fetched from the online\n"
        "devices. With one: sets this node's shared text (\"-\" reads it from standard input).\n" },
    { "connect", 1, 1,
        "usage: quaymover connect TARGET [--password-file FILE | --password-stdin] [--json]\n"
        "Adds a device by its connection code or address (IP or IP:PORT). The password is read\n"
        "from the first line of FILE or of standard input, never from the command line.\n" },
    { "status", 0, 0,
        "usage: quaymover status [--json]\n"
        "This node's id, name, address, connection code, spaces and running transfers.\n" },
};

constexpr const char* kCommonOptions
    = "\nOptions for every command: --json, --help, --data-dir DIR, --interfaces "
      "name=IPv4[,…], --verbose.\nExit codes: 0 done, 1 failed, 2 usage error, 3 "
      "device not found or offline, 4 password refused.\n";

const CommandShape* shapeOf(const QString& command)
{
    for (const CommandShape& shape : kShapes) {
        if (command == QLatin1String(shape.name))
            return &shape;
    }
    return nullptr;
}

// Bounded: a password file or a piped text of gigabytes is a mistake.
constexpr qint64 kMaxInputBytes = 512 * 1024;

std::optional<QByteArray> readBounded(QFile& file)
{
    // One byte beyond the limit is asked for, so that an input of exactly 524288 bytes passes
    // while 524289 is seen to be too long, without reading the rest.
    const QByteArray bytes = file.read(kMaxInputBytes + 1);
    if (bytes.size() > kMaxInputBytes)
        return std::nullopt;
    return bytes;
}

// "abc\r\nxyz" gives "abc"; the '\r' is cut too, so that a password file with Windows line ends
// yields the same password. Without a line break the whole input counts as the line.
QString firstLine(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf('\n');
    QByteArray line = end < 0 ? bytes : bytes.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}
}

// *error is written only when nothing is returned, and must not be null then. The failing returns
// use the comma operator: the message is assigned first, then nullopt is what the function
// returns.
std::optional<CliRequest> CliRequest::parse(const QStringList& command, QString* error)
{
    CliRequest request;
    request.command = command.value(0);
    const CommandShape* shape = shapeOf(request.command);
    if (!shape)
        return *error = QStringLiteral("unknown command ") + request.command, std::nullopt;
    bool onlyArguments = false;
    // Accepts both "--to=X" and "--to X". The second form moves i on to the value, so the loop
    // does not see X again as an argument; false means that no word follows.
    auto value = [&](qsizetype& i, const QString& name, QString* out) {
        const QString& arg = command[i];
        if (arg.startsWith(name + QLatin1Char('='))) {
            *out = arg.mid(name.size() + 1);
            return true;
        }
        if (i + 1 >= command.size())
            return false;
        *out = command[++i];
        return true;
    };
    // Matching the bare name or the name plus '=' keeps "--password-file" from being taken for
    // "--password".
    auto is = [](const QString& arg, const char* name) {
        return arg == QLatin1String(name) || arg.startsWith(QLatin1String(name) + QLatin1Char('='));
    };
    for (qsizetype i = 1; i < command.size(); ++i) {
        const QString& arg = command[i];
        // A lone "-" is an argument, as clip uses it for standard input. After "--" all words are
        // arguments, so "clip -- -5" shares the text "-5".
        if (onlyArguments || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            request.arguments.append(arg);
        } else if (arg == QLatin1String("--")) {
            onlyArguments = true;
        } else if (arg == QLatin1String("--json")) {
            request.json = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            request.help = true;
        } else if (arg == QLatin1String("--instance-only")) {
            request.instanceOnly = true;
        } else if (arg == QLatin1String("--replace")
            && (request.command == QLatin1String("get") || request.command == QLatin1String("send"))) {
            request.replace = true;
        } else if (is(arg, "--to") && request.command == QLatin1String("send")) {
            if (!value(i, QStringLiteral("--to"), &request.to) || request.to.isEmpty())
                return *error = QStringLiteral("--to needs DEVICE[:SPACE[/PATH]]"), std::nullopt;
        } else if (is(arg, "--password-file") && request.command == QLatin1String("connect")) {
            if (!value(i, QStringLiteral("--password-file"), &request.passwordFile)
                || request.passwordFile.isEmpty())
                return *error = QStringLiteral("--password-file needs a file"), std::nullopt;
        } else if (arg == QLatin1String("--password-stdin") && request.command == QLatin1String("connect")) {
            request.passwordStdin = true;
        } else if (is(arg, "--password") && request.command == QLatin1String("connect")) {
            return *error = QStringLiteral("a password is never taken from the command line: use "
                                           "--password-file FILE or --password-stdin"),
                   std::nullopt;
        } else {
            // Options of another command end here too, since the tests above include the command:
            // "ls --replace" is unknown.
            return *error = QStringLiteral("%1: unknown option %2").arg(request.command, arg), std::nullopt;
        }
    }
    // Help skips the checks below, so "get --help" works without arguments; an unknown option
    // before or after it has already failed in the loop.
    if (request.help)
        return request;
    const auto count = int(request.arguments.size());
    if (count < shape->minArguments || (shape->maxArguments >= 0 && count > shape->maxArguments))
        return *error = QStringLiteral("%1: wrong number of arguments").arg(request.command), std::nullopt;
    if (request.command == QLatin1String("send") && request.to.isEmpty())
        return *error = QStringLiteral("send: --to DEVICE is missing"), std::nullopt;
    if (!request.passwordFile.isEmpty() && request.passwordStdin)
        return *error = QStringLiteral("connect: --password-file and --password-stdin exclude each other"),
               std::nullopt;
    return request;
}

// Belongs after parse(), in the process that read the command line. clip without an argument
// leaves `text` unset, which is different from an empty text.
bool CliRequest::prepare(QString* error)
{
    workingFolder = QDir::currentPath();
    QFile in;
    if (passwordStdin || (command == QLatin1String("clip") && arguments.value(0) == QLatin1String("-"))) {
        if (!in.open(stdin, QIODevice::ReadOnly))
            return *error = QStringLiteral("cannot read standard input"), false;
        const std::optional<QByteArray> bytes = readBounded(in);
        if (!bytes)
            return *error = QStringLiteral("standard input holds more than %1 bytes").arg(kMaxInputBytes),
                   false;
        // parse() accepts --password-stdin for connect alone, so the other case is "clip -". A
        // password is one line, while a shared text keeps all of its lines, a final line break
        // included.
        if (passwordStdin)
            password = firstLine(*bytes);
        else
            text = QString::fromUtf8(*bytes);
    } else if (command == QLatin1String("clip") && !arguments.isEmpty()) {
        text = arguments[0];
    }
    if (!passwordFile.isEmpty()) {
        QFile file(QDir(workingFolder).absoluteFilePath(passwordFile));
        if (!file.open(QIODevice::ReadOnly))
            return *error = QStringLiteral("cannot read %1: %2").arg(passwordFile, file.errorString()), false;
        const std::optional<QByteArray> bytes = readBounded(file);
        if (!bytes)
            return *error = QStringLiteral("%1 is too large for a password file").arg(passwordFile), false;
        password = firstLine(*bytes);
    }
    return true;
}

// The fields help, instanceOnly, passwordFile and passwordStdin do not travel, so fromJson()
// leaves them at their defaults; prepare() has already put the password that was read into
// `password`.
nlohmann::ordered_json CliRequest::toJson() const
{
    nlohmann::ordered_json json;
    json["command"] = command.toStdString();
    json["arguments"] = nlohmann::ordered_json::array();
    for (const QString& arg : arguments)
        json["arguments"].push_back(arg.toStdString());
    json["json"] = this->json;
    json["replace"] = replace;
    json["to"] = to.toStdString();
    json["workingFolder"] = workingFolder.toStdString();
    // Left out when unset, so that fromJson() gives back an unset value and not an empty one.
    if (password)
        json["password"] = password->toStdString();
    if (text)
        json["text"] = text->toStdString();
    return json;
}

// command and arguments are required, and one argument that is no string rejects the whole
// request, since dropping it would shift the others. Other keys fall back to false, empty or unset
// when missing or of another type.
std::optional<CliRequest> CliRequest::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object())
        return std::nullopt;
    CliRequest request;
    const auto string = [&](const char* key) -> std::optional<QString> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    const auto flag = [&](const char* key) {
        const auto it = json.find(key);
        return it != json.end() && it->is_boolean() && it->get<bool>();
    };
    const auto command = string("command");
    const auto arguments = json.find("arguments");
    if (!command || arguments == json.end() || !arguments->is_array())
        return std::nullopt;
    request.command = *command;
    for (const auto& arg : *arguments) {
        if (!arg.is_string())
            return std::nullopt;
        request.arguments.append(QString::fromStdString(arg.get<std::string>()));
    }
    request.json = flag("json");
    request.replace = flag("replace");
    request.to = string("to").value_or(QString());
    request.workingFolder = string("workingFolder").value_or(QString());
    request.password = string("password");
    request.text = string("text");
    return request;
}

QString CliRequest::usage(const QString& command)
{
    const CommandShape* shape = shapeOf(command);
    return shape ? QString::fromUtf8(shape->usage) + QString::fromUtf8(kCommonOptions) : QString();
}
