#pragma once

#include <QString>
#include <QUrl>

class DesktopLauncher;

// Files, folders and web addresses handed to the system's own programs.
// Every path travels as one argument; failures are ignored.
class DesktopUtils
{
public:
    explicit DesktopUtils(DesktopLauncher& launcher);

    void openFile(const QString& path);
    // The file's folder, with the file selected where the file manager can.
    void openAndSelectFile(const QString& path);
    // An empty path does nothing.
    void openPath(const QString& path);
    void openUrl(const QUrl& url);

private:
    DesktopLauncher& m_launcher;
};
