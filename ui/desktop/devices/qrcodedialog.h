#pragma once

#include "ui/desktop/kit/modallayer.h"

class QLabel;

// This node's address as a QR code on a white card; a click outside the
// card, or Escape, closes it.
class QrCodeDialog : public ModalLayer
{
    Q_OBJECT

public:
    QrCodeDialog(QWidget* context, const QString& text);

    static QrCodeDialog* showQrCode(QWidget* context, const QString& text);
    const QString& text() const { return m_text; }

    static constexpr int kCodeSize = 250;

protected:
    void outsideClicked() override { close(); }
    void escapePressed() override { close(); }
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QLabel* m_image;
};
