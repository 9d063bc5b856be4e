/*
 * Renders a text as a QR code into a fixed-size label, puts it on a rounded card and shows it as a
 * modal layer that deletes itself when closed.
 */
#include "ui/desktop/devices/qrcodedialog.h"

#include "ui/desktop/kit/cardshadow.h"
#include "ui/desktop/kit/qrcodeimage.h"
#include "ui/desktop/kit/roundcornercontainer.h"
#include "ui/desktop/kit/theme.h"

#include <QLabel>
#include <QPainter>

QrCodeDialog::QrCodeDialog(QWidget* context, const QString& text)
    : ModalLayer(context, Dialog)
    , m_text(text)
    , m_image(new QLabel)
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_image->setObjectName(QStringLiteral("qrImage"));
    m_image->setFixedSize(kCodeSize, kCodeSize);
    m_image->setAccessibleName(text);
    // Drawn at the screen's pixel density so the modules stay crisp.
    const qreal ratio = devicePixelRatioF();
    // At a pixel ratio of 1.5 this renders 375 pixels, which the ratio set below maps back to the
    // 250 of the label. The ratio must be set before the label takes its copy.
    QPixmap pixmap = QPixmap::fromImage(QrCodeImage::render(text, qRound(kCodeSize * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    m_image->setPixmap(pixmap);

    RoundCornerStyle style;
    style.borderRadius = Theme::kDialogRadius;
    style.padding = QMargins(12, 12, 12, 12);
    setContent(new RoundCornerContainer(m_image, style, this));
}

QrCodeDialog* QrCodeDialog::showQrCode(QWidget* context, const QString& text)
{
    // Not kept here: the dialog deletes itself on close, so the returned pointer is good only
    // until then.
    auto* dialog = new QrCodeDialog(context, text);
    dialog->open();
    return dialog;
}

void QrCodeDialog::paintEvent(QPaintEvent* event)
{
    ModalLayer::paintEvent(event);
    QPainter painter(this);
    paintCardShadow(painter, content()->geometry(), Theme::kDialogRadius);
}
