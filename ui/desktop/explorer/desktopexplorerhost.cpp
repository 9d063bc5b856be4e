/*
 * Carries out the explorer's requests for dialogs, toasts, menus and overlays on top of one
 * context widget. That widget may be destroyed while the explorer's work is still running, so it
 * is held in a guarded pointer and tested before a dialog, toast or menu is put over it. Results
 * travel back by callback or, for conflicts and overlaid work, by coroutine. Apart from the save
 * helper, nothing is kept between calls.
 */
#include "ui/desktop/explorer/desktopexplorerhost.h"

#include "core/errorreporter.h"
#include "ui/desktop/explorer/conflictdialog.h"
#include "ui/desktop/explorer/fetchprogressdialog.h"
#include "ui/desktop/explorer/uploadprogressdialog.h"
#include "ui/desktop/kit/commonviewhelper.h"
#include "ui/desktop/kit/contextmenu.h"
#include "ui/desktop/kit/dialogviewhelper.h"
#include "ui/desktop/kit/svgutils.h"
#include "ui/desktop/kit/theme.h"
#include "ui/desktop/kit/toastutils.h"

#include <qcoro/qcorosignal.h>

DesktopExplorerHost::DesktopExplorerHost(QWidget* context, FileDialogs& dialogs)
    : m_context(context)
    , m_save(dialogs)
{
}

void DesktopExplorerHost::showTextInput(TextInput input, std::function<QString(const QString&)> onConfirm)
{
    if (!m_context)
        return;
    TextInputDialogOptions options;
    options.canInputEmpty = false;
    options.title = input.title;
    options.initText = input.initText;
    // A refusal shows under the field it is about, not over it.
    auto dialog = std::make_shared<QPointer<TextInputDialog>>();
    const auto confirm = [dialog, onConfirm = std::move(onConfirm)](const QString& text) {
        const QString refusal = onConfirm(text);
        if (!refusal.isEmpty() && *dialog)
            (*dialog)->setFieldError(refusal);
        // True means the text was taken; false goes with the error just shown.
        return refusal.isEmpty();
    };
    *dialog = DialogViewHelper::showCommonTextInputDialog(m_context, confirm, input.hint, options);
}

void DesktopExplorerHost::confirmDelete(const QString& question, std::function<void()> onDelete)
{
    if (m_context)
        AlertDialog::forDelete(m_context, question, std::move(onDelete))->open();
}

void DesktopExplorerHost::toast(const QString& text)
{
    if (m_context)
        ToastUtils::showShortToast(m_context, text);
}

QCoro::Task<> DesktopExplorerHost::runUnderOverlay(std::function<QCoro::Task<>()> task)
{
    // The context may be gone by now; the task still runs, bare.
    co_await CommonViewHelper::asyncWrapWithLoadingEx(m_context, std::move(task));
}

QCoro::Task<ExplorerViewHost::ConflictAnswer> DesktopExplorerHost::askConflict(QString name, bool more)
{
    // With no window to ask in, the default-constructed answer is returned at once, so the waiting
    // transfer is not left hanging.
    if (!m_context)
        co_return ConflictAnswer {};
    auto* dialog = new ConflictDialog(m_context, name, more);
    // Listening before it shows; it answers as it closes.
    QCoro::Task<ConflictAnswer> answered = qCoro(dialog, &ConflictDialog::answered);
    dialog->open();
    const ConflictAnswer answer = co_await std::move(answered);
    co_return answer;
}

void DesktopExplorerHost::showUploadProgress(std::shared_ptr<UploadProgressSession> session)
{
    if (m_context)
        (new UploadProgressDialog(m_context, std::move(session)))->open();
}

void DesktopExplorerHost::showFetchProgress(std::shared_ptr<FetchProgressSession> session)
{
    if (m_context)
        (new FetchProgressDialog(m_context, std::move(session)))->open();
}

void DesktopExplorerHost::showPasteMenu(QPoint globalPosition, std::function<void()> onPaste)
{
    if (!m_context)
        return;
    auto* menu = new ContextMenu(m_context, globalPosition,
        { ContextMenuEntry { tr("粘贴"), SvgUtils::icon(QStringLiteral("ic_paste"), Theme::kTextPrimary),
            std::move(onPaste) } });
    menu->open();
}

void DesktopExplorerHost::saveFiles(QStringList paths)
{
    // The dialogs and the copy run on their own; failures are logged there.
    startDetached(m_save.saveFiles(m_context, std::move(paths)));
}
