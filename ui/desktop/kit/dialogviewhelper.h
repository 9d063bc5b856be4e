#pragma once

#include "ui/desktop/kit/alertdialog.h"
#include "ui/desktop/kit/textinputdialog.h"

class DialogViewHelper
{
public:
    // Opens a one-field dialog over context's window. onConfirm answers
    // whether the dialog closes.
    static TextInputDialog* showCommonTextInputDialog(QWidget* context,
        std::function<bool(const QString&)> onConfirm, const QString& hint,
        TextInputDialogOptions options = {});
    // The same with a confirmation that may wait, for a peer's answer say.
    static TextInputDialog* showCommonTextInputDialog(QWidget* context, TextInputDialog::Confirm onConfirm,
        const QString& hint, TextInputDialogOptions options = {});

    static AlertDialog* showCommonAlertDialog(
        QWidget* context, const QString& message, std::function<void()> onYes);
};
