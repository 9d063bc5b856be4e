#include "ui/desktop/settings/phonepagedialog.h"

#include "ui/desktop/kit/cardshadow.h"
#include "ui/desktop/kit/pagewidgets.h"
#include "ui/desktop/kit/qrcodeimage.h"
#include "ui/desktop/kit/roundcornercontainer.h"
#include "ui/desktop/kit/theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

PhonePageDialog::PhonePageDialog(QWidget* context, const QString& address)
    : ModalLayer(context, Dialog)
    , m_address(address)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    QLabel* title = PageWidgets::label(tr("用手机打开"), Theme::kTextPrimary, Theme::kDialogTitleFontPx);
    title->setObjectName(QStringLiteral("phonePageTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);

    QLabel* hint
        = PageWidgets::label(tr("在同一网络的手机上扫描二维码，或在浏览器中打开下面的地址，无需安装应用。"),
            Theme::kTextSecondary, 13);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setFixedWidth(kCodeSize + 40);
    column->addWidget(hint, 0, Qt::AlignHCenter);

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

    RoundCornerStyle style;
    style.borderRadius = Theme::kDialogRadius;
    style.padding = QMargins(20, 16, 20, 20);
    setContent(new RoundCornerContainer(inner, style, this));
}

void PhonePageDialog::paintEvent(QPaintEvent* event)
{
    ModalLayer::paintEvent(event);
    QPainter painter(this);
    paintCardShadow(painter, content()->geometry(), Theme::kDialogRadius);
}
