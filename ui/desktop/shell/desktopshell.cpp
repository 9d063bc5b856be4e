/*
 * Builds the window, its page and the tray, and connects them, so that tray choices reach the
 * window, the page or the event loop. Whether the tray came up decides how closing and a hidden
 * start behave. The shell owns the window directly, while the tray and the file notifier are its
 * child objects. Later requests, such as files to upload, go through the shell to the window first
 * and then to the page.
 */
#include "ui/desktop/shell/desktopshell.h"

#include "core/logutils.h"
#include "core/sharepreferenceutils.h"
#include "files/savedirmgr.h"
#include "platform/desktoplauncher.h"
#include "platform/desktopnotifier.h"
#include "ui/desktop/shell/desktoptray.h"
#include "ui/desktop/shell/receivedfilenotifier.h"
#include "ui/desktop/shell/winmainpage.h"
#include "ui/desktop/shell/winmainwindow.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>

DesktopShell::DesktopShell(DesktopContext context, bool startHidden)
    : m_context(context)
    , m_window(std::make_unique<WinMainWindow>())
{
    // The window hides on close; the tray's quit is the way out.
    QApplication::setQuitOnLastWindowClosed(false);
    m_page = new WinMainPage(context, m_window.get());
    m_window->setContent(m_page);
    m_tray = new DesktopTray(context.tray, *m_window, this);
    // exit(), not quit(): quit() asks the window to close first, and ours
    // only hides.
    connect(m_tray, &DesktopTray::quitRequested, qApp, [] { QCoreApplication::exit(0); });
    connect(m_tray, &DesktopTray::shown, m_page, &WinMainPage::onSelectedUpdate);
    connect(m_tray, &DesktopTray::transferListRequested, this, [this] {
        bringToFront();
        m_page->openTransferList();
    });
    connect(m_tray, &DesktopTray::downloadFolderRequested, this, &DesktopShell::openDownloadFolder);
    connect(m_window.get(), &WinMainWindow::closedToTray, this, &DesktopShell::onClosedToTray);
    if (context.notifier) {
        WinMainWindow* window = m_window.get();
        // The callback is asked at the moment a download ends. A minimised window counts as
        // hidden, since isVisible() stays true for it.
        new ReceivedFileNotifier(
            context.transferMgrs, *context.notifier, context.launcher,
            [window] { return !window->isVisible() || window->isMinimized(); }, this);
    }
    // The tray must be tried before the close behaviour is set: without an icon, a hidden window
    // would leave the user no way back to it.
    const bool hasTray = m_tray->initTray();
    m_window->setHidesOnClose(hasTray);
    // A hidden start needs the tray as well. Without one the window is still shown, with
    // startHidden passed on.
    if (startHidden && hasTray) {
        m_window->placeCentred();
        LogUtils::d(QStringLiteral("started hidden in the tray"));
    } else {
        m_window->showCentred(startHidden);
    }
}

// Defined here, where WinMainWindow is a complete type; the header just declares it, and
// unique_ptr needs the full type to delete it.
DesktopShell::~DesktopShell() = default;

void DesktopShell::installTranslation(QTranslator& ours, QTranslator& qts)
{
    // Our texts are written in Chinese; Qt's own (the file dialog, the
    // standard buttons) in English. Each needs the other language.
    if (QLocale().language() != QLocale::Chinese) {
        // installTranslator() keeps the pointer and does not take ownership, so the caller's
        // translators must outlive their use. If loading fails, the texts stay as written in the
        // source.
        if (ours.load(QStringLiteral(":/i18n/wharfline_en.qm")))
            QCoreApplication::installTranslator(&ours);
        return;
    }
    if (qts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qts);
}

void DesktopShell::bringToFront()
{
    m_window->bringToFront();
    LogUtils::d(QStringLiteral("window brought to the front"));
}

void DesktopShell::onClosedToTray()
{
    // Without a notifier the flag stays unset, so the notice is still due in a later run that has
    // one.
    if (!m_context.notifier || m_context.prefs.getBool(SettingsKeys::kCloseToTrayNoticeShown, false))
        return;
    m_context.prefs.setBool(SettingsKeys::kCloseToTrayNoticeShown, true);
    m_context.notifier->notify(
        tr("Wharfline 仍在后台运行"), tr("其它设备仍可访问本机。从托盘图标可以重新打开窗口或退出。"), {});
}

void DesktopShell::openDownloadFolder()
{
    const std::optional<SaveDirItem> downloads = m_context.saveDirMgr.defaultItem();
    // With no default folder the first test already ends in the log entry, and the empty optional
    // is not dereferenced.
    if (!downloads || !m_context.launcher.openPath(downloads->getPath()))
        LogUtils::e(QStringLiteral("cannot open the download folder"));
}

void DesktopShell::offerUpload(const QStringList& files)
{
    // The window comes up first, so that the page asks its question where the user can see it.
    bringToFront();
    m_page->offerUpload(files);
}
