#pragma once

#include "ui/desktop/kit/carddialog.h"

class FileDialogs;
class QLineEdit;

// Asks for a local folder and its alias to publish as a new storage space.
// "确定" checks the fields in order and stops at the first refusal, which
// the page behind shows as a snack bar; a click outside closes the dialog.
class AddSaveDirDialog : public CardDialog
{
    Q_OBJECT

public:
    AddSaveDirDialog(QWidget* context, FileDialogs& fileDialogs);

    // The first refusal for these fields, "" when they pass. The folder is
    // looked for on disk now.
    static QString refusal(const QString& path, const QString& alias);

    QLineEdit& pathField() { return *m_path; }
    QLineEdit& aliasField() { return *m_alias; }

    static constexpr int kWidth = 400;
    static constexpr qsizetype kMaxAliasLength = 20;

Q_SIGNALS:
    // The fields passed; the dialog is closing.
    void confirmed(const QString& path, const QString& alias);

protected:
    void outsideClicked() override { close(); }
    void escapePressed() override { close(); }
    QWidget* initialFocus() const override;

private:
    void confirm();

    FileDialogs& m_fileDialogs;
    QLineEdit* m_path;
    QLineEdit* m_alias;
};
