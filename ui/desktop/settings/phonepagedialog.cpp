#include "ui/desktop/settings/phonepagedialog.h"

#include "ui/desktop/kit/pagewidgets.h"
#include "ui/desktop/kit/qrcodeimage.h"
#include "ui/desktop/kit/theme.h"

#include <QLabel>
#include <QVBoxLayout>

PhonePageDialog::PhonePageDialog(QWidget* context, const QString& address)
    : CardDialog(context, tr("用手机打开"))
    , m_address(address)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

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
    QPixmap pixmap = QPixmap::fromImage(QrCodeImage::render(address, qRound(kCodeSize * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    image->setPixmap(pixmap);
    column->addWidget(image, 0, Qt::AlignHCenter);

    QLabel* link = PageWidgets::label(address, Theme::kLinkBlue, 15);
    link->setObjectName(QStringLiteral("phonePageAddress"));
    link->setAlignment(Qt::AlignCenter);
    link->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    link->setAccessibleName(address);
    column->addWidget(link);
    setBody(body);

    connect(addButton(tr("关闭"), DialogButton::Primary), &QPushButton::clicked, this, &QWidget::close);
    setPreferredWidth(Theme::kDialogWidth);
}
