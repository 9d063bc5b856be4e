#include "ui/desktop/clipboard/sharecontentviewhelper.h"

#include "clipboard/shareclipboardmgr.h"
#include "ui/desktop/kit/clipboardutils.h"
#include "ui/desktop/kit/toastutils.h"

#include <QCoreApplication>

void ShareContentViewHelper::onFastPaste(
    QWidget* context, ShareClipBoardMgr& mgr, const ClipBoardUtils& clipboard)
{
    // Nothing here waits (the store is written later, throttled), so no
    // loading overlay is needed.
    mgr.init();
    const QString text = clipboard.getStr();
    if (text.isEmpty())
        return;
    mgr.onUpdate(text);
    ToastUtils::showShortToast(context, QCoreApplication::translate("ShareContentViewHelper", "已粘贴"));
}

QString ShareContentViewHelper::textToCopy(const QString& shared)
{
    return shared.endsWith(QLatin1Char('\n')) ? shared.chopped(1) : shared;
}
