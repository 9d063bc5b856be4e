/*
 * Builds the main window with its page and the tray icon, and wires the tray's signals to the
 * event loop and the page. Whether a tray could be set up decides both what closing the window
 * does and whether a hidden start is honoured. Later calls bring the window forward and can hand
 * the page files to upload.
 */
#include "ui/desktop/desktopshell.h"

#include "core/logutils.h"
#include "ui/desktop/desktoptray.h"
#include "ui/desktop/winmainpage.h"
#include "ui/desktop/winmainwindow.h"

#include <QApplication>
#include <QLocale>

DesktopShell::DesktopShell(DesktopContext context, bool startHidden)
    : m_window(std::make_unique<WinMainWindow>())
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
    const bool hasTray = m_tray->initTray();
    m_window->setHidesOnClose(hasTray);
    // Without a tray icon a hidden window could not be reached, so it is then shown even when a
    // hidden start was asked for.
    if (startHidden && hasTray) {
        m_window->placeCentred();
        LogUtils::d(QStringLiteral("started hidden in the tray"));
    } else {
        m_window->showCentred(startHidden);
    }
}

DesktopShell::~DesktopShell() = default;

void DesktopShell::installTranslation(QTranslator& translator)
{
    // The source texts are already Chinese, so that language needs no translator. A failed load
    // below leaves them in Chinese too.
    if (QLocale().language() == QLocale::Chinese)
        return;
    if (translator.load(QStringLiteral(":/i18n/wharfline_en.qm")))
        QCoreApplication::installTranslator(&translator);
}

void DesktopShell::bringToFront()
{
    m_window->bringToFront();
    LogUtils::d(QStringLiteral("window brought to the front"));
}

void DesktopShell::offerUpload(const QStringList& files)
{
    bringToFront();
    m_page->offerUpload(files);
}
