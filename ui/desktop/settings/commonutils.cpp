/*
 * Copies the address first, so it is on the clipboard even if no browser opens, then replaces the
 * toast and hands the address to the launcher.
 */
#include "ui/desktop/settings/commonutils.h"

#include "platform/desktoplauncher.h"
#include "ui/desktop/kit/clipboardutils.h"
#include "ui/desktop/kit/toastutils.h"

#include <QCoreApplication>

void CommonUtils::openProductUrl(
    QWidget* context, ClipBoardUtils& clipboard, DesktopLauncher& launcher, const QString& url)
{
    clipboard.copyStr(context, url);
    // Takes the place of the copy's own toast.
    ToastUtils::showShortToast(context, QCoreApplication::translate("CommonUtils", "已复制,可在浏览器打开"));
    launcher.openUrl(QUrl(url));
}
