#pragma once

#include "ui/desktop/kit/carddialog.h"

#include <qcoro/qcorotask.h>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

struct TextInputDialogOptions
{
    bool canInputEmpty = true;
    QString initText;
    QString title;
    // 0: the width of every dialog (Theme::kDialogWidth); never wider than
    // the window allows.
    int width = 0;
    // Every character shown as a bullet, on one line, with a button in the
    // field that shows and hides the text.
    bool masked = false;
    // 0: unlimited.
    int maxLength = 0;
};

// One text field with "取消" and "确定". "确定" hands the text to the
// confirmation, which decides whether the dialog closes; a click outside
// does nothing.
class TextInputDialog : public CardDialog
{
    Q_OBJECT

public:
    // Answers whether the dialog may close; it may wait (for a peer, say).
    using Confirm = std::function<QCoro::Task<bool>(QString)>;

    TextInputDialog(QWidget* context, Confirm onConfirm, const QString& hint, TextInputDialogOptions options);

    QString text() const;
    // Says under the field why its text was not taken and selects the
    // text, so that typing replaces it; editing the text hides it again.
    void setFieldError(const QString& message);
    // More of the dialog under the field, such as a list to pick from.
    void addBelowField(QWidget* widget) { addBelowBody(widget); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void escapePressed() override;
    QWidget* initialFocus() const override;

private:
    // Started from the button and not awaited: the dialog's own life is the
    // flow's, guarded across the wait.
    QCoro::Task<> confirm();
    void fitFieldHeight();
    void enforceMaxLength();
    void setRevealed(bool revealed);

    Confirm m_onConfirm;
    TextInputDialogOptions m_options;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_lines = nullptr;
    QAction* m_reveal = nullptr;
    QLabel* m_error = nullptr;
    DialogButton* m_ok;
    bool m_busy = false;
};
