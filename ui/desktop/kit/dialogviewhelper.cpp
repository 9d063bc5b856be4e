/*
 * Creates the common dialogs, opens them and returns at once with a pointer to the dialog, so the
 * answer arrives through the callback. Both text overloads end in the same dialog code.
 */
#include "ui/desktop/kit/dialogviewhelper.h"

namespace {
// Takes its arguments by value so that the coroutine's frame owns them. An empty callback counts
// as a yes.
QCoro::Task<bool> answerAtOnce(std::function<bool(const QString&)> onConfirm, QString text)
{
    co_return onConfirm ? onConfirm(text) : true;
}
}

TextInputDialog* DialogViewHelper::showCommonTextInputDialog(QWidget* context,
    std::function<bool(const QString&)> onConfirm, const QString& hint, TextInputDialogOptions options)
{
    // Naming the type Confirm makes the call below choose the coroutine overload instead of this
    // one again.
    TextInputDialog::Confirm confirm = [onConfirm = std::move(onConfirm)](
                                           QString text) { return answerAtOnce(onConfirm, std::move(text)); };
    return showCommonTextInputDialog(context, std::move(confirm), hint, std::move(options));
}

TextInputDialog* DialogViewHelper::showCommonTextInputDialog(
    QWidget* context, TextInputDialog::Confirm onConfirm, const QString& hint, TextInputDialogOptions options)
{
    auto* dialog = new TextInputDialog(context, std::move(onConfirm), hint, std::move(options));
    dialog->open();
    return dialog;
}

AlertDialog* DialogViewHelper::showCommonAlertDialog(
    QWidget* context, const QString& message, std::function<void()> onYes)
{
    auto* dialog = new AlertDialog(context, message, std::move(onYes));
    dialog->open();
    return dialog;
}
