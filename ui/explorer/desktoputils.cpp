/*
 * Passes paths and addresses on to the launcher. Empty paths and invalid URLs are dropped
 * silently, so callers need not test them, but they also never learn that nothing was opened.
 */
#include "ui/explorer/desktoputils.h"

#include "platform/desktoplauncher.h"

DesktopUtils::DesktopUtils(DesktopLauncher& launcher)
    : m_launcher(launcher)
{
}

void DesktopUtils::openFile(const QString& path)
{
    if (!path.isEmpty())
        m_launcher.openPath(path);
}

void DesktopUtils::openAndSelectFile(const QString& path)
{
    if (!path.isEmpty())
        m_launcher.revealPath(path);
}

void DesktopUtils::openPath(const QString& path)
{
    if (!path.isEmpty())
        m_launcher.openPath(path);
}

void DesktopUtils::openUrl(const QUrl& url)
{
    if (url.isValid())
        m_launcher.openUrl(url);
}
