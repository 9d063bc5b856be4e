#pragma once

#include "ui/desktop/kit/desktopcontext.h"

#include <QObject>
#include <QTranslator>

#include <memory>

class DesktopTray;
class WinMainPage;
class WinMainWindow;

// The desktop program's face: the translation, the main window with its
// page, the tray icon and the notifications. Quitting from the tray ends the
// event loop; the start-up code then shuts the node down.
class DesktopShell : public QObject
{
    Q_OBJECT

public:
    // startHidden: the session started the program; the window waits in the
    // tray, or minimised where there is none.
    explicit DesktopShell(DesktopContext context, bool startHidden = false);
    ~DesktopShell() override;

    // Picks the English texts unless the system's language is Chinese; in
    // Chinese, Qt's own dialogs and buttons speak it too (qts).
    static void installTranslation(QTranslator& ours, QTranslator& qts);

    WinMainWindow& window() { return *m_window; }
    WinMainPage& mainPage() { return *m_page; }
    // A later start of the program asks for the window.
    void bringToFront();
    // Files given on a command line: the window comes forward and asks which
    // peer gets them.
    void offerUpload(const QStringList& files);

private:
    // The first close to the tray says the program keeps running; once.
    void onClosedToTray();
    void openDownloadFolder();

    DesktopContext m_context;
    std::unique_ptr<WinMainWindow> m_window;
    WinMainPage* m_page = nullptr;
    DesktopTray* m_tray = nullptr;
};
