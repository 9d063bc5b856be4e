/*
 * Passes text between the views and the platform clipboard; it keeps only a reference, so the
 * clipboard object must outlive it.
 */
#include "ui/desktop/kit/clipboardutils.h"

#include "platform/systemclipboard.h"
#include "ui/desktop/kit/toastutils.h"

ClipBoardUtils::ClipBoardUtils(SystemClipboard& clipboard)
    : m_clipboard(clipboard)
{
}

void ClipBoardUtils::copyStr(QWidget* context, const QString& text)
{
    if (text.isEmpty())
        return;
    m_clipboard.setText(text);
    ToastUtils::showShortToast(context, tr("已复制到剪切板"));
}

QString ClipBoardUtils::getStr() const
{
    return m_clipboard.text();
}
