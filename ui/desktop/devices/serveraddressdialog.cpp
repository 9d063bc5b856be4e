/*
 * Lists the candidate server addresses in a modal card and reports the one picked through
 * addressChosen(). The constructor fills one row per address in the order of m_addresses, and a
 * row number is later used to look the address up again. A click is forwarded to the list's
 * activated signal, so mouse and keyboard end in the same handler, where m_chosen lets just the
 * first one through. The row delegate draws from the item's display text and from a separate role
 * holding the address and port.
 */
#include "ui/desktop/devices/serveraddressdialog.h"

#include "ui/desktop/kit/cardshadow.h"
#include "ui/desktop/kit/pagewidgets.h"
#include "ui/desktop/kit/roundcornercontainer.h"
#include "ui/desktop/kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
constexpr int kRowHeight = 48;
constexpr int kRowPadding = 12;
constexpr int kAddressRole = Qt::UserRole + 1;

// Interface name on the left, cut with an ellipsis when long; the address
// and port on the right, always whole.
class AddressRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), kRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        // The row with keyboard focus is painted like the hovered one, so the arrow keys show
        // which row Enter would pick.
        if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
            painter->fillRect(option.rect, Theme::kHoverGrey);
        // The last pixel line is left for the divider. In a row 360 wide, inner is 336 wide; an
        // address 130 wide then leaves 336 - 130 - 12 = 194 for the name, so the two texts never
        // meet while the address fits.
        const QRect inner = option.rect.adjusted(kRowPadding, 0, -kRowPadding, -1);
        const QString address = index.data(kAddressRole).toString();
        const QFontMetrics metrics(option.font);
        const int addressWidth = metrics.horizontalAdvance(address);
        painter->setFont(option.font);
        painter->setPen(Theme::kTextSecondary);
        painter->drawText(inner, Qt::AlignRight | Qt::AlignVCenter, address);
        const QRect nameRect = inner.adjusted(0, 0, -(addressWidth + kRowPadding), 0);
        painter->setPen(Theme::kTextPrimary);
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameRect.width()));
        painter->setPen(Theme::kDivider);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};
}

ServerAddressDialog::ServerAddressDialog(
    QWidget* context, const QList<ServerAddressItem>& addresses, qint64 port)
    : ModalLayer(context, Dialog)
    , m_addresses(addresses)
    , m_rows(new QListWidget)
{
    setAttribute(Qt::WA_DeleteOnClose);

    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    column->addLayout(PageWidgets::dialogHeader(tr("切换设备地址"), "closeAddressDialog", this));

    auto* note = new QLabel(tr("(如何有文件正在传输请勿切换)"));
    note->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(Theme::kTextSecondary.name()));
    column->addWidget(note);

    m_rows->setObjectName(QStringLiteral("serverAddressRows"));
    m_rows->setAccessibleName(tr("切换设备地址"));
    m_rows->setFrameShape(QFrame::NoFrame);
    // A view does not own its delegate; the list is made its parent so that it is freed with the
    // list.
    m_rows->setItemDelegate(new AddressRowDelegate(m_rows));
    // Without tracking, the view hears of the pointer only while a button is down, and rows would
    // not be repainted as it passes over them.
    m_rows->setMouseTracking(true);
    m_rows->viewport()->setAttribute(Qt::WA_Hover);
    m_rows->viewport()->setCursor(Qt::PointingHandCursor);
    m_rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Row n must stay m_addresses[n]: sorting or filtering the rows alone would make the handler
    // below report the wrong address.
    for (const ServerAddressItem& item : m_addresses) {
        auto* row = new QListWidgetItem(item.interfaceName(), m_rows);
        row->setData(kAddressRole, QStringLiteral("%1:%2").arg(item.addressText()).arg(port));
    }
    // Click or Enter picks the row.
    connect(m_rows, &QListWidget::activated, this, [this](const QModelIndex& index) {
        const int row = index.row();
        // Some styles activate on a single click as well: pick once.
        if (m_chosen || row < 0 || row >= m_addresses.size())
            return;
        m_chosen = true;
        // Copied before close(), since the dialog is set to delete itself and the signal's
        // argument should not depend on its members.
        const ServerAddressItem chosen = m_addresses[row];
        close();
        Q_EMIT addressChosen(chosen);
    });
    // Signal to signal: a click comes out as activated. In styles that also activate on a click
    // the handler runs twice, which m_chosen absorbs.
    connect(m_rows, &QListWidget::clicked, m_rows, &QListWidget::activated);
    column->addWidget(m_rows, 1);

    RoundCornerStyle style;
    style.borderRadius = Theme::kDialogRadius;
    style.width = kWidth;
    style.height = kHeight;
    style.padding = QMargins(20, 14, 20, 12);
    setContent(new RoundCornerContainer(inner, style, this));
}

// The list rather than a button takes the focus, so arrows and Enter work as soon as the dialog
// opens.
QWidget* ServerAddressDialog::initialFocus() const
{
    return m_rows;
}

void ServerAddressDialog::paintEvent(QPaintEvent* event)
{
    ModalLayer::paintEvent(event);
    QPainter painter(this);
    paintCardShadow(painter, content()->geometry(), Theme::kDialogRadius);
}
