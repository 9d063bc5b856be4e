#include "app/entry.h"
#include "platform/clock.h"
#include "platform/qt/localsocketinstanceguard.h"
#include "platform/qt/qtconnectivity.h"
#include "platform/qt/qtdesktoplauncher.h"
#include "platform/qt/qtdesktopnotifier.h"
#include "platform/qt/qtfiledialogs.h"
#include "platform/qt/qtnetworkinterfaces.h"
#include "platform/qt/qtsessionautostart.h"
#include "platform/qt/qtsystemclipboard.h"
#include "platform/qt/qtsystemtray.h"
#include "platform/qt/terminationsignals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibrary>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
bool wantsWindow(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--headless") == 0)
            return false;
    }
    // A command prints and ends; it never shows a window.
    if (CommandLine::commandIndex(argc - 1, argv + 1) >= 0)
        return false;
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        || qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

// data/ beside the executable in the build tree (and a Windows folder); the
// private library folder, relative to bin/, in an installed tree.
QStringList applicationLibraryCandidates()
{
    const QString dir = QCoreApplication::applicationDirPath();
    return { dir + QStringLiteral("/data/app"),
        dir + QStringLiteral("/" WHARFLINE_INSTALLED_LIBRARY_DIR "/app") };
}
}

int main(int argc, char** argv)
{
    // Peers that vanish mid-answer must not kill the process; the server
    // handles broken pipes itself (and keeps using sendfile that way).
    std::signal(SIGPIPE, SIG_IGN);
    // The X11 window class (the desktop entry's StartupWMClass) and the
    // Wayland application id follow these, whatever the file is called.
    QCoreApplication::setApplicationName(QStringLiteral("quaymover"));
    QGuiApplication::setDesktopFileName(QStringLiteral(WHARFLINE_DESKTOP_ID));

    const bool window = wantsWindow(argc, argv);
    std::unique_ptr<QCoreApplication> toolkit;
    if (window) {
        toolkit = std::make_unique<QApplication>(argc, argv);
    } else {
        // Without a window nothing needs GLib's main loop (GTK dialogs do),
        // and Qt's own dispatcher answers small requests about a fifth faster.
        if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
            qputenv("QT_NO_GLIB", "1");
        toolkit = std::make_unique<QCoreApplication>(argc, argv);
    }
    quitOnTerminationSignals();

    SystemClock clock;
    QtNetworkInterfaces interfaces;
    QtConnectivity connectivity;
    LocalSocketInstanceGuard instanceGuard;
    PlatformServices services { &interfaces, &connectivity, &instanceGuard, &clock };
    // The desktop facilities exist only with a display; without them the
    // application runs its node alone.
    std::unique_ptr<QtSystemTray> tray;
    QtSystemClipboard clipboard;
    QtFileDialogs fileDialogs;
    QtDesktopLauncher launcher;
    QtSessionAutostart autostart(QStringLiteral(WHARFLINE_DESKTOP_ID));
    QtDesktopNotifier notifier;
    if (window) {
        tray = std::make_unique<QtSystemTray>();
        services.tray = tray.get();
        services.clipboard = &clipboard;
        services.fileDialogs = &fileDialogs;
        services.launcher = &launcher;
        services.autostart = &autostart;
        services.notifier = &notifier;
    }

    QLibrary library;
    QStringList errors;
    for (const QString& candidate : applicationLibraryCandidates()) {
        library.setFileName(candidate);
        if (library.load())
            break;
        errors.append(library.errorString());
    }
    auto entry = reinterpret_cast<WharflineEntry>(library.resolve(kWharflineEntryName));
    auto exit = reinterpret_cast<WharflineExit>(library.resolve(kWharflineExitName));
    if (!entry || !exit) {
        if (library.isLoaded())
            errors.append(library.errorString());
        std::fprintf(stderr, "cannot load the application library: %s\n",
            qPrintable(errors.join(QStringLiteral("; "))));
        return 1;
    }

    std::vector<QByteArray> utf8Arguments;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        utf8Arguments.push_back(arguments[i].toUtf8());
    std::vector<const char*> argvUtf8;
    for (const QByteArray& arg : utf8Arguments)
        argvUtf8.push_back(arg.constData());

    const int code = entry(int(argvUtf8.size()), argvUtf8.data(), &services);
    if (code != kWharflineRunEventLoop)
        return code;
    const int exitCode = toolkit->exec();
    // The managers go while the services above and the toolkit still exist.
    exit();
    return exitCode;
}
