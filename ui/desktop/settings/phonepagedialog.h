#pragma once

#include "ui/desktop/kit/carddialog.h"

// "用手机打开": the address of this node's browser page as a QR code to scan
// and as text to type; where the node has TLS, its encrypted address too,
// with the certificate's fingerprint to compare when the browser warns
// about it. A click outside the card, Escape or "关闭" closes it.
class PhonePageDialog : public CardDialog
{
    Q_OBJECT

public:
    // secureAddress, fingerprint: "" without TLS.
    PhonePageDialog(QWidget* context, const QString& address, const QString& secureAddress = {},
        const QString& fingerprint = {});

    // "AB:CD:…", as browsers show a certificate's fingerprint.
    static QString fingerprintForPeople(const QString& hex);

    const QString& address() const { return m_address; }

    static constexpr int kCodeSize = 220;

protected:
    void outsideClicked() override { close(); }
    void escapePressed() override { close(); }

private:
    QString m_address;
};
