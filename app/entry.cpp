#include "app/entry.h"

#include "app/application.h"
#include "app/commandrun.h"
#include "app/desktopcontextof.h"
#include "app/headlessnode.h"
#include "app/instancename.h"
#include "clipboard/shareclipboardmgr.h"
#include "core/apppathmgr.h"
#include "core/datafolderlock.h"
#include "core/errorreporter.h"
#include "platform/singleinstanceguard.h"
#include "ui/desktop/settings/vendorupdatesource.h"
#include "ui/desktop/shell/desktopshell.h"
#include "vendor/apphttphelper.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QStringList>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <memory>
#include <utility>

namespace {
void printLine(const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Live until the host's exit call, as the managers do. Plain pointers on
// purpose: when something else ends the process with exit() (Qt's X11
// plugin does when the display goes away), no static destructor may tear
// down widgets or the server behind a toolkit that is already broken.
Application* g_application = nullptr;
HeadlessNode* g_headless = nullptr;
// Ours and Qt's own.
QTranslator* g_translators = nullptr;
DesktopShell* g_shell = nullptr;
UpdateSource* g_updateSource = nullptr;
DataFolderLock* g_dataFolderLock = nullptr;
// Files handed over by later starts before the window existed.
QStringList g_pendingFiles;
// Start-up has finished: commands from the channel may run.
bool g_ready = false;

// A subcommand: carried out by the instance running on the data folder
// when there is one, else by a node of its own. kWharflineRunEventLoop
// when the latter runs on the event loop.
int runCommand(const AppOptions& options, PlatformServices& services)
{
    QString error;
    std::optional<CliRequest> request = CliRequest::parse(options.command, &error);
    if (!request) {
        std::fputs(
            (error + QStringLiteral("\n") + CliRequest::usage(options.command.value(0))).toUtf8().constData(),
            stderr);
        return int(CliExit::Usage);
    }
    if (request->help) {
        std::fputs(CliRequest::usage(request->command).toUtf8().constData(), stdout);
        return int(CliExit::Done);
    }
    if (!request->prepare(&error)) {
        std::fputs((error + QLatin1Char('\n')).toUtf8().constData(), stderr);
        return int(CliExit::Usage);
    }
    QString dataFolder;
    try {
        dataFolder = AppPathMgr(options.dataDir).getRootpath();
    } catch (const std::exception& e) {
        std::fputs((QString::fromUtf8(e.what()) + QLatin1Char('\n')).toUtf8().constData(), stderr);
        return int(CliExit::Usage);
    }
    // Ctrl+C ends a command at once, as it does any command-line tool: the
    // loop that would hear the host's handler may never run here, and a
    // transfer cut off is one the program already takes up again later
    // (or, in a running instance, cancels when the channel closes).
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    SingleInstanceGuard& guard = *services.singleInstanceGuard;
    if (const std::unique_ptr<QIODevice> channel = guard.openSession(singleInstanceName(options.dataDir),
            dataFolder + QStringLiteral("run"), CommandRun::sessionRequest(*request)))
        return CommandRun::playSession(*channel);
    if (request->instanceOnly) {
        std::fputs("Wharfline does not run with this data folder\n", stderr);
        return int(CliExit::Failed);
    }
    auto lock = std::make_unique<DataFolderLock>(dataFolder);
    if (lock->heldByAnother()) {
        std::fputs(QStringLiteral("Wharfline runs with the data folder %1 but could not be reached\n")
                       .arg(dataFolder)
                       .toUtf8()
                       .constData(),
            stderr);
        return int(CliExit::Failed);
    }
    g_dataFolderLock = lock.release();
    try {
        g_application = new Application(services, options);
    } catch (const std::exception& e) {
        std::fputs((QString::fromUtf8(e.what()) + QLatin1Char('\n')).toUtf8().constData(), stderr);
        return int(CliExit::Failed);
    }
    startDetached(CommandRun::runOwnNode(*g_application, std::move(*request))); // ends the loop when done
    return kWharflineRunEventLoop;
}

QCoro::Task<> startApplication()
{
    co_await g_application->init();
    // The host hands in the desktop facilities only when a display exists.
    const bool hasDisplay = g_application->platform().tray != nullptr;
    const bool desktop = !g_application->options().headless && hasDisplay;
    if (!g_application->options().headless && !hasDisplay)
        printLine(QStringLiteral("No display: Wharfline runs without a window. Press Ctrl+C to stop it."));
    g_headless = new HeadlessNode(*g_application);
    g_headless->start(!desktop);
    g_ready = true;
    const QStringList files = g_application->options().files + std::exchange(g_pendingFiles, {});
    if (!desktop) {
        if (!files.isEmpty())
            printLine(
                QStringLiteral("FILE arguments are offered for sending in the window only; without one, "
                               "use --connect with --upload PATH=DIRURI."));
        co_return;
    }
    g_translators = new QTranslator[2];
    DesktopShell::installTranslation(g_translators[0], g_translators[1]);
    if (g_application->vendor().isConfigured())
        g_updateSource = new VendorUpdateSource(g_application->vendor());
    g_shell = new DesktopShell(
        desktopContextOf(*g_application, g_updateSource), g_application->options().minimized);
    if (!files.isEmpty())
        g_shell->offerUpload(files);
}

// A later start's arguments: its shared text is taken, its files are offered
// for sending, otherwise the window comes forward (unless that start asked
// to run hidden or only set the text, as a script or a shortcut does).
void onArgumentsFromAnotherStart(const QStringList& received)
{
    printLine(QStringLiteral("arguments from another start: ") + received.join(QLatin1Char(' ')));
    QString error;
    const auto handed = AppOptions::parse(received, QProcessEnvironment(), &error);
    // As at a first start, with or without a window.
    if (handed && handed->shareText)
        g_application->shareClipBoardMgr().onUpdate(*handed->shareText);
    if (!g_shell) {
        if (handed)
            g_pendingFiles += handed->files;
        return;
    }
    if (handed && !handed->files.isEmpty())
        g_shell->offerUpload(handed->files);
    else if (!handed || !(handed->minimized || handed->shareText))
        g_shell->bringToFront();
}
}

extern "C" Q_DECL_EXPORT int wharfline_app_main(int argc, const char* const* argv, PlatformServices* services)
{
    ErrorReporter::installToolkitHook();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromUtf8(argv[i]));

    QString error;
    const auto options = AppOptions::parse(arguments, QProcessEnvironment::systemEnvironment(), &error);
    if (!options) {
        std::fputs((error + QLatin1Char('\n') + AppOptions::usage()).toUtf8().constData(), stderr);
        return 2;
    }
    if (options->help) {
        std::fputs(AppOptions::usage().toUtf8().constData(), stdout);
        return 0;
    }
    if (!options->command.isEmpty())
        return runCommand(*options, *services);

    QString dataFolder;
    try {
        dataFolder = AppPathMgr(options->dataDir).getRootpath();
    } catch (const std::exception& e) {
        std::fputs((QString::fromUtf8(e.what()) + QLatin1Char('\n')).toUtf8().constData(), stderr);
        return 2;
    }
    SingleInstanceGuard& guard = *services->singleInstanceGuard;
    const QString pipeName = singleInstanceName(options->dataDir);
    const QString channelFolder = dataFolder + QStringLiteral("run");
    if (options->carriesSecrets() && guard.isRunning(pipeName, channelFolder)) {
        std::fputs(
            "Wharfline already runs with this data folder; options that carry a password are not handed "
            "to it. Stop it first, or set the password in its settings.\n",
            stderr);
        return 2;
    }
    if (guard.sendToRunning(pipeName, channelFolder, options->handOver))
        return 0;
    // The channel only hands over; whether this process may run is the
    // lock's to say, since another user can get in the channel's way.
    auto lock = std::make_unique<DataFolderLock>(dataFolder);
    if (lock->heldByAnother()) {
        std::fputs(QStringLiteral("Wharfline already runs with the data folder %1 and could not be reached; "
                                  "this start ends.\n")
                       .arg(dataFolder)
                       .toUtf8()
                       .constData(),
            stderr);
        return 2;
    }
    // A folder that cannot be locked at all (a file system without locks)
    // still runs, as it did before there was a lock.
    if (!lock->isHeld())
        std::fputs(("cannot lock the data folder: " + lock->error() + QLatin1Char('\n')).toUtf8().constData(),
            stderr);
    g_dataFolderLock = lock.release();
    guard.setSessionHandler([](const QByteArray& request, QIODevice* channel) {
        // Runs while the channel lives; the sink notices when it goes.
        startDetached(CommandRun::serveSession(*g_application, g_ready, request, channel));
    });
    if (!guard.listen(pipeName, channelFolder, onArgumentsFromAnotherStart))
        std::fputs(
            "cannot make the single-instance socket in a private folder; later starts will not find this "
            "one\n",
            stderr);

    try {
        g_application = new Application(*services, *options);
    } catch (const std::exception& e) {
        std::fputs((QString::fromUtf8(e.what()) + QLatin1Char('\n')).toUtf8().constData(), stderr);
        return 2;
    }
    startDetached(startApplication()); // runs on the event loop the host starts next
    return kWharflineRunEventLoop;
}

extern "C" Q_DECL_EXPORT void wharfline_app_exit()
{
    // Views go before the managers they watch.
    delete std::exchange(g_shell, nullptr);
    delete[] std::exchange(g_translators, nullptr);
    delete std::exchange(g_headless, nullptr);
    delete std::exchange(g_application, nullptr);
    delete std::exchange(g_dataFolderLock, nullptr);
}
