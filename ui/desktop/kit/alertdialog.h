#pragma once

#include "ui/desktop/kit/carddialog.h"

#include <functional>

// "提示" with a message, "否" and "是". "是" closes it, then runs onYes;
// "否", Escape and a click outside only close it.
class AlertDialog : public CardDialog
{
    Q_OBJECT

public:
    AlertDialog(QWidget* context, const QString& message, std::function<void()> onYes);

    // A question before deleting: "取消" and "删除". "取消" is the default
    // (it has the focus, so Enter keeps the files); "删除" runs onDelete.
    static AlertDialog* forDelete(QWidget* context, const QString& question, std::function<void()> onDelete);

protected:
    void outsideClicked() override;
    void escapePressed() override;
    QWidget* initialFocus() const override;

private:
    AlertDialog(QWidget* context, const QString& message, std::function<void()> onYes, const QString& yesText,
        const QString& noText, bool noIsDefault);

    std::function<void()> m_onYes;
    DialogButton* m_default;
};
