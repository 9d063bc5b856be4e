#pragma once

#include <QString>

class ClipBoardUtils;
class DesktopLauncher;
class QWidget;

namespace CommonUtils {
// Copies the product page's address (for users whose browser does not
// open) and opens it in the default browser.
void openProductUrl(
    QWidget* context, ClipBoardUtils& clipboard, DesktopLauncher& launcher, const QString& url);
}
