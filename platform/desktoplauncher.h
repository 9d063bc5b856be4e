#pragma once

#include <QString>
#include <QUrl>

// Hands things to the desktop: a web page to the browser, a file to the
// program the user associated with it. Paths travel as one argument each,
// never through a shell.
class DesktopLauncher
{
public:
    virtual ~DesktopLauncher() = default;
    virtual bool openUrl(const QUrl& url) = 0;
    virtual bool openPath(const QString& path) = 0;
    // Shows the file selected in the file manager, or opens its folder
    // where no file manager can select.
    virtual bool revealPath(const QString& path) = 0;
};
