#pragma once

#include "ui/desktop/desktopcontext.h"

#include <QObject>
#include <QTranslator>

#include <memory>

class DesktopTray;
class WinMainPage;
class WinMainWindow;

// The desktop program's face: the translation, the main window with its
// page and the tray icon. Quitting from the tray ends the event loop; the
// start-up code then shuts the node down.
class DesktopShell : public QObject
{
    Q_OBJECT

public:
    explicit DesktopShell(DesktopContext context);
    ~DesktopShell() override;

    // Picks the English texts unless the system's language is Chinese.
    static void installTranslation(QTranslator& translator);

    WinMainWindow& window() { return *m_window; }
    WinMainPage& mainPage() { return *m_page; }
    // A later start of the program asks for the window.
    void bringToFront();

private:
    std::unique_ptr<WinMainWindow> m_window;
    WinMainPage* m_page = nullptr;
    DesktopTray* m_tray = nullptr;
};
