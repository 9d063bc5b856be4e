/*
 * Desktop launcher on QDesktopServices, with revealPath() written separately for each platform.
 */
#pragma once

#include "platform/desktoplauncher.h"

class QtDesktopLauncher : public DesktopLauncher
{
public:
    bool openUrl(const QUrl& url) override;
    bool openPath(const QString& path) override;
    bool revealPath(const QString& path) override;
};
