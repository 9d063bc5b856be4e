#pragma once

#include "ui/desktop/kit/carddialog.h"

// "用手机打开": the address of this node's browser page as a QR code to scan
// and as text to type; a click outside the card, Escape or "关闭" closes it.
class PhonePageDialog : public CardDialog
{
    Q_OBJECT

public:
    PhonePageDialog(QWidget* context, const QString& address);

    const QString& address() const { return m_address; }

    static constexpr int kCodeSize = 220;

protected:
    void outsideClicked() override { close(); }
    void escapePressed() override { close(); }

private:
    QString m_address;
};
