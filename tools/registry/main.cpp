// wharfline-registry: the service nodes report their addresses to, and
// where the program looks for updates and sends error reports.

#include "core/appconfig.h"
#include "http/server/httpserverengine.h"
#include "platform/clock.h"
#include "platform/qt/terminationsignals.h"
#include "tools/registry/registryservice.h"
#include "tools/registry/registrystore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QTimer>

#include <cstdio>
#include <type_traits>

namespace {
// Expired reports and node records are looked for this often, and once at
// start.
constexpr int kRetentionCheckMs = 60 * 60 * 1000;

// What the command line asks for, already checked and scaled. The service part is handed to
// RegistryService as it is; main uses up the rest while starting.
struct Options
{
    QHostAddress address;
    quint16 port = 0;
    QString dataDir;
    QString signSecret;
    RegistryService::Options service;
    qint64 maxReportBytes = RegistryStore::kDefaultMaxReportBytes;
};

// Returns the exit status so that main can report and leave in one statement. Errors go to stderr,
// which keeps stdout for the line with the address.
int fail(const QString& text)
{
    std::fprintf(stderr, "wharfline-registry: %s\n", qPrintable(text));
    return 1;
}

// The option's value as a whole number in [min, max].
std::optional<qint64> number(const QCommandLineParser& parser, const QCommandLineOption& option, qint64 min,
    qint64 max, QString* errorText)
{
    bool ok = false;
    // An option that was not given yields its default text, so the defaults pass through the same
    // check as typed values. Text that is empty, not a number or too large for 64 bits leaves ok
    // false.
    const QString text = parser.value(option);
    const qint64 value = text.toLongLong(&ok);
    if (ok && value >= min && value <= max)
        return value;
    *errorText = QStringLiteral("--%1 wants a whole number from %2 to %3, not \"%4\"")
                     .arg(option.names().constFirst())
                     .arg(min)
                     .arg(max)
                     .arg(text);
    return std::nullopt;
}

// Returns nothing and fills errorText when a value is bad. Help and unknown options do not come
// back at all: process() prints its text and ends the program.
std::optional<Options> parseOptions(const QCoreApplication& app, QString* errorText)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Registry service for Wharfline: node addresses, update offers, error reports and feedback."));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"),
        QStringLiteral(
            "IPv4 address and port to serve on (0.0.0.0 for every interface; port 0 picks a free one)."),
        QStringLiteral("ADDR:PORT"), QStringLiteral("0.0.0.0:8090"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
        QStringLiteral("Folder of registry.sqlite, releases.json and downloads/; created when missing."),
        QStringLiteral("DIR"), QStringLiteral("wharfline-registry-data"));
    const QCommandLineOption signSecret(QStringLiteral("sign-secret"),
        QStringLiteral("Secret that signed requests are checked with (default: $WHARFLINE_SIGN_SECRET, else "
                       "the program's built-in one)."),
        QStringLiteral("S"));
    const QCommandLineOption logReportsPerMinute(QStringLiteral("log-reports-per-minute"),
        QStringLiteral("Error reports accepted from one address in a minute; 0 for no limit."),
        QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption feedbackPerMinute(QStringLiteral("feedback-per-minute"),
        QStringLiteral("Feedback accepted from one address in a minute; 0 for no limit."),
        QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption maxReportsMib(QStringLiteral("max-reports-mib"),
        QStringLiteral("Size of the stored error reports and feedback past which the oldest are dropped."),
        QStringLiteral("MIB"), QStringLiteral("256"));
    const QCommandLineOption retentionDays(QStringLiteral("retention-days"),
        QStringLiteral("Error reports and feedback older than this are dropped; 0 keeps them."),
        QStringLiteral("DAYS"), QStringLiteral("30"));
    const QCommandLineOption newNodesPerMinute(QStringLiteral("new-nodes-per-minute"),
        QStringLiteral("Records for node ids not stored yet accepted from one address in a minute; 0 for no "
                       "limit. Updates of a stored record are not limited."),
        QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption nodeRetentionDays(QStringLiteral("node-retention-days"),
        QStringLiteral("Node records not updated for this long are dropped; 0 keeps them."),
        QStringLiteral("DAYS"), QStringLiteral("180"));
    const QCommandLineOption anyNodeAddress(QStringLiteral("any-node-address"),
        QStringLiteral("Accept a node address other than the one the request comes from (for a registry that "
                       "sees its nodes through address translation)."));
    parser.addOptions({ listen, dataDir, signSecret, logReportsPerMinute, feedbackPerMinute, maxReportsMib,
        retentionDays, newNodesPerMinute, nodeRetentionDays, anyNodeAddress });
    parser.process(app);

    Options options;
    const QString listenText = parser.value(listen);
    const qsizetype colon = listenText.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const uint port = colon > 0 ? listenText.mid(colon + 1).toUInt(&portOk) : 0;
    options.address = QHostAddress(listenText.left(colon));
    // The range has to be checked before the port is narrowed to 16 bits, where 70000 would turn
    // into 4464. An address that cannot be parsed has no IPv4 protocol and so is caught by the
    // same test.
    if (!portOk || port > 65535 || options.address.protocol() != QAbstractSocket::IPv4Protocol) {
        *errorText = QStringLiteral("--listen wants an IPv4 ADDR:PORT, not \"%1\"").arg(listenText);
        return std::nullopt;
    }
    options.port = quint16(port);
    // Made absolute here, so the paths built from it later do not depend on the working directory.
    options.dataDir = QDir(parser.value(dataDir)).absolutePath();
    // The program reads the same variable over the same default, so both
    // sides agree unless told otherwise.
    options.signSecret = parser.isSet(signSecret)
        ? parser.value(signSecret)
        : qEnvironmentVariable("WHARFLINE_SIGN_SECRET", AppConfig::defaults().signSecret);

    // Times are kept in 64-bit milliseconds: the default of 30 days is already 2592000000, more
    // than a 32-bit int can hold.
    constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;
    constexpr qint64 kMiB = 1024 * 1024;
    // Each numeric option into its field, scaled; the first bad one stops.
    const auto take = [&](const QCommandLineOption& option, qint64 min, qint64 max, auto& field, qint64 scale) {
        // A bad value leaves the field as it was and its message in errorText. A good one is
        // multiplied before the cast to the field's own type, so the upper limit times the scale
        // has to fit that type.
        const auto value = number(parser, option, min, max, errorText);
        if (value)
            field = static_cast<std::remove_reference_t<decltype(field)>>(*value * scale);
        return value.has_value();
    };
    // A lower bound of 0 lets the user turn a limit off. The size of the reports has no such
    // setting and starts at 1 MiB; its upper bound of 1048576 MiB is 1 TiB.
    if (!take(logReportsPerMinute, 0, 1'000'000, options.service.logReportsPerMinute, 1)
        || !take(feedbackPerMinute, 0, 1'000'000, options.service.feedbackPerMinute, 1)
        || !take(maxReportsMib, 1, kMiB, options.maxReportBytes, kMiB)
        || !take(retentionDays, 0, 100 * 365, options.service.retentionMs, kDayMs)
        || !take(newNodesPerMinute, 0, 1'000'000, options.service.newNodesPerMinute, 1)
        || !take(nodeRetentionDays, 0, 100 * 365, options.service.nodeRetentionMs, kDayMs))
        return std::nullopt;
    // The switch takes a check away, hence the negation: without it, node addresses are checked.
    options.service.checkNodeAddress = !parser.isSet(anyNodeAddress);
    return options;
}
}

// Each step needs the ones before it: options, folder, database, service, then the socket. A
// failure ends the program with status 1 before the address is printed, so that line means the
// service is reachable. The engine is declared after the service and the store, and is therefore
// destroyed before them.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wharfline-registry"));
    QString errorText;
    const auto options = parseOptions(app, &errorText);
    if (!options)
        return fail(errorText);

    const QDir dataDir(options->dataDir);
    // Creates the data folder along with downloads. This has to come before the database is
    // opened, since SQLite creates a missing file but not a missing folder.
    if (!dataDir.mkpath(QStringLiteral("downloads")))
        return fail(QStringLiteral("cannot create %1").arg(dataDir.filePath(QStringLiteral("downloads"))));
    RegistryStore store;
    // Before opening, so that a file over a lowered cap is trimmed at once.
    store.setMaxReportBytes(options->maxReportBytes);
    if (!store.open(dataDir.filePath(QStringLiteral("registry.sqlite")), &errorText))
        return fail(QStringLiteral("cannot open the database: ") + errorText);

    const SystemClock clock;
    RegistryService service(store, options->dataDir, options->signSecret, clock, options->service);
    // The timer below first fires after a full hour, and only while the event loop runs, so what
    // ran out while the service was down is dropped here.
    service.dropExpired();
    QTimer retention;
    // Refers to the service, which is declared earlier and so outlives the timer.
    retention.callOnTimeout([&service] { service.dropExpired(); });
    retention.start(kRetentionCheckMs);
    HttpServerEngine engine(service.router(), RegistryService::limits().fittedToDescriptors());
    if (!engine.listen(options->address, options->port, &errorText))
        return fail(QStringLiteral("cannot listen on %1:%2: %3")
                        .arg(options->address.toString())
                        .arg(options->port)
                        .arg(errorText));
    // Taken from the engine and not from the options: with port 0 the real port is known only
    // after listen. The service therefore learns its public address last.
    const QString hostAndPort = QStringLiteral("%1:%2").arg(engine.address().toString()).arg(engine.port());
    service.setPublicAddress(hostAndPort);
    quitOnTerminationSignals();
    std::printf("listening on http://%s\n", qPrintable(hostAndPort));
    // Output to a pipe is buffered, and the event loop starts next. Without the flush, a program
    // waiting for this line would not see it while the service runs.
    std::fflush(stdout);

    const int status = app.exec();
    // Closed while the service and the store still exist, so no request can reach them once they
    // are being destroyed.
    engine.close();
    return status;
}
