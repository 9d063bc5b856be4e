/*
 * Opens URLs and local paths with the desktop's default handler; an empty path is refused.
 */
#include "platform/qt/qtdesktoplauncher.h"

#include <QDesktopServices>

bool QtDesktopLauncher::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool QtDesktopLauncher::openPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
