/*
 * Fills a card once, in the constructor, from the strings it is given: a hint, the QR code, the
 * address and, if there is one, the encrypted address with its fingerprint. Nothing is updated
 * later, so a changed address needs a new dialog.
 */
#include "ui/desktop/settings/phonepagedialog.h"

#include "ui/desktop/kit/pagewidgets.h"
#include "ui/desktop/kit/qrcodeimage.h"
#include "ui/desktop/kit/theme.h"

#include <QLabel>
#include <QVBoxLayout>

PhonePageDialog::PhonePageDialog(
    QWidget* context, const QString& address, const QString& secureAddress, const QString& fingerprint)
    : CardDialog(context, tr("用手机打开"))
    , m_address(address)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Addresses and the fingerprint: centred, and selectable to copy.
    const auto addSelectable
        = [column](const QString& text, const QColor& colour, int size, const char* name) {
              QLabel* label = PageWidgets::label(text, colour, size);
              label->setObjectName(QLatin1String(name));
              label->setWordWrap(true);
              label->setAlignment(Qt::AlignCenter);
              label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
              // The label is returned so that a caller can replace this default name.
              label->setAccessibleName(text);
              column->addWidget(label);
              return label;
          };

    QLabel* hint
        = PageWidgets::label(tr("在同一网络的手机上扫描二维码，或在浏览器中打开下面的地址，无需安装应用。"),
            Theme::kTextSecondary, 13);
    hint->setWordWrap(true);
    column->addWidget(hint);

    auto* image = new QLabel;
    image->setObjectName(QStringLiteral("phonePageQr"));
    image->setFixedSize(kCodeSize, kCodeSize);
    image->setAccessibleName(tr("网页地址的二维码"));
    // Drawn at the screen's pixel density so the modules stay crisp.
    const qreal ratio = devicePixelRatioF();
    // At a ratio of 1.5 the code is rendered at 330 pixels. Setting the same ratio on the pixmap
    // makes it count as 220 again, which fits the label; without that it would be taken as 330
    // wide and be cut off.
    QPixmap pixmap = QPixmap::fromImage(QrCodeImage::render(address, qRound(kCodeSize * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    image->setPixmap(pixmap);
    column->addWidget(image, 0, Qt::AlignHCenter);

    addSelectable(address, Theme::kLinkBlue, 15, "phonePageAddress");

    // secureAddress alone decides: a fingerprint given without it is not shown.
    if (!secureAddress.isEmpty()) {
        QLabel* secureHint = PageWidgets::label(tr("加密访问请打开下面的地址。浏览器会提示本机的证书不受信任"
                                                   "，请核对证书指纹与此处一致后再继续："),
            Theme::kTextSecondary, 13);
        secureHint->setWordWrap(true);
        column->addWidget(secureHint);
        addSelectable(secureAddress, Theme::kLinkBlue, 15, "phonePageSecureAddress");
        // A screen reader gets a title here instead of the string of digits the helper set as the
        // name.
        addSelectable(fingerprintForPeople(fingerprint), Theme::kTextSecondary, 12, "phonePageFingerprint")
            ->setAccessibleName(tr("证书指纹 (SHA-256)"));
    }
    setBody(body);

    connect(addButton(tr("关闭"), DialogButton::Primary), &QPushButton::clicked, this, &QWidget::close);
    setPreferredWidth(Theme::kDialogWidth);
}

// Expects plain hex digits without separators and takes them two at a time: "ab12cd" becomes
// "AB:12:CD". The test on i + 1 leaves out an odd last digit, and an empty string gives an empty
// result.
QString PhonePageDialog::fingerprintForPeople(const QString& hex)
{
    QStringList pairs;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        pairs.append(hex.mid(i, 2).toUpper());
    return pairs.join(QLatin1Char(':'));
}
