#pragma once

#include "ui/desktop/carddialog.h"

#include <functional>

// "提示" with a message, "否" and "是". "是" closes it, then runs onYes;
// "否", Escape and a click outside only close it.
class AlertDialog : public CardDialog
{
    Q_OBJECT

public:
    AlertDialog(QWidget* context, const QString& message, std::function<void()> onYes);

protected:
    void outsideClicked() override;
    void escapePressed() override;
    QWidget* initialFocus() const override;

private:
    std::function<void()> m_onYes;
    DialogButton* m_yes;
};
