#pragma once

#include "ui/desktop/kit/modallayer.h"

class QLabel;

// "用手机打开": the address of this node's browser page as a QR code to scan
// and as text to type, on a white card; a click outside it, or Escape,
// closes it.
class PhonePageDialog : public ModalLayer
{
    Q_OBJECT

public:
    PhonePageDialog(QWidget* context, const QString& address);

    const QString& address() const { return m_address; }

    static constexpr int kCodeSize = 220;

protected:
    void outsideClicked() override { close(); }
    void escapePressed() override { close(); }
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_address;
};
