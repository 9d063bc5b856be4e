/*
 * Shows nearby devices as rows and hands the URL of the chosen one to whoever listens to picked().
 * The two node managers are the only source: a change signal from either runs refresh(), which
 * asks for the current unconnected nodes and builds the rows anew. A row carries its URL as item
 * data, and that URL both identifies the row across rebuilds and is what a pick emits. A stacked
 * layout swaps the list for a placeholder label when there is nothing to show, so list, label and
 * stack must exist before the first refresh().
 */
#include "ui/desktop/devices/nearbydevicelist.h"

#include "peers/nearbynodemgr.h"
#include "peers/transfernodemgr.h"
#include "ui/desktop/kit/theme.h"

#include <QLabel>
#include <QListWidget>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kUrlRole = Qt::UserRole;
}

NearbyDeviceList::NearbyDeviceList(NearbyNodeMgr& nearby, TransferNodeMgr& nodeMgr, QWidget* parent)
    : QWidget(parent)
    , m_nearby(nearby)
    , m_nodeMgr(nodeMgr)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* title = new QLabel(tr("附近的设备"));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::kTextSecondary.name()));
    column->addWidget(title);

    m_empty = new QLabel(tr("附近暂未发现其他设备"));
    m_empty->setObjectName(QStringLiteral("nearbyEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                               .arg(Theme::kTextSecondary.name())
                               .arg(Theme::kSmallTextSize + 1));

    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("nearbyDevices"));
    m_list->setAccessibleName(tr("附近的设备"));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->setStyleSheet(
        QStringLiteral("QListWidget { border: 1px solid %1; border-radius: 4px; background: white; }"
                       "QListWidget::item { padding: 0 8px; color: %2; }"
                       "QListWidget::item:hover, QListWidget::item:selected { background: %3; color: %2; }")
            .arg(Theme::kDivider.name(), Theme::kTextPrimary.name(), Theme::kHoverGrey.name()));
    const auto pick = [this](QListWidgetItem* item) {
        if (item)
            Q_EMIT picked(item->data(kUrlRole).toString());
    };
    connect(m_list, &QListWidget::itemClicked, this, pick);
    // Enter on a selected row, without the double click that would also
    // arrive after a click.
    connect(m_list, &QListWidget::itemActivated, this, [this, pick](QListWidgetItem* item) {
        // The pointer's place tells the source of the activation: over the list it counts as a
        // mouse one, which itemClicked has already reported, so passing it on would emit picked()
        // twice.
        if (m_list->hasFocus() && !m_list->underMouse())
            pick(item);
    });

    // Both states take the same height, so the dialog does not jump when
    // the first device is heard.
    auto* area = new QWidget;
    // The 2 covers the list's 1px border above and below: 36 * 3 + 2 = 110, so three rows fit
    // without scrolling.
    area->setFixedHeight(kRowHeight * kRowsShown + 2);
    m_stack = new QStackedLayout(area);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
    column->addWidget(area);

    connect(&m_nearby, &NearbyNodeMgr::nearbyChanged, this, &NearbyDeviceList::refresh);
    connect(&m_nodeMgr, &TransferNodeMgr::nodeListChanged, this, &NearbyDeviceList::refresh);
    refresh();
}

void NearbyDeviceList::refresh()
{
    // clear() deletes the items, so the selected URL is copied out first. The row is found again
    // by URL because its position may change when devices come and go.
    const QString selected
        = m_list->currentItem() ? m_list->currentItem()->data(kUrlRole).toString() : QString();
    m_list->clear();
    QList<NearbyNode> nodes = m_nearby.notConnected(m_nodeMgr);
    // By name, so that rows keep their places whichever device was heard
    // first.
    std::sort(nodes.begin(), nodes.end(), [](const NearbyNode& a, const NearbyNode& b) {
        // Compares the announced name, not the IP shown in its place, so nameless devices sort
        // next to each other. The final tie is broken on the address as text: one ending in .10
        // comes before one ending in .9.
        const int byName = a.nodeName.localeAwareCompare(b.nodeName);
        if (byName != 0)
            return byName < 0;
        // A device's own address above one that only claims to be it.
        return a.unverified != b.unverified ? b.unverified : a.ip < b.ip;
    });
    for (const NearbyNode& node : nodes) {
        const QString name = node.nodeName.isEmpty() ? node.ip : node.nodeName;
        // The same device id from a second address: offered, but never in
        // the first one's place and never without saying so.
        const QString text = node.unverified
            ? tr("%1    %2    未验证",
                "nearby device row: name, address; another address announced this device first")
                  .arg(name, node.ip)
            : QStringLiteral("%1    %2").arg(name, node.ip);
        auto* item = new QListWidgetItem(text, m_list);
        item->setData(kUrlRole, node.url());
        QString tip
            = node.nodePlat.isEmpty() ? node.url() : node.nodePlat + QStringLiteral("  ") + node.url();
        if (node.unverified)
            tip += QLatin1Char('\n') + tr("另一个地址先以这台设备的身份出现，无法确认这个地址属于它");
        item->setToolTip(tip);
        item->setSizeHint(QSize(0, kRowHeight));
        // Restoring the selection sends neither itemClicked nor itemActivated, so a rebuild emits
        // no picked(). If the device has left the list, no row matches and none is selected here.
        if (node.url() == selected)
            m_list->setCurrentItem(item);
    }
    m_stack->setCurrentWidget(m_list->count() > 0 ? static_cast<QWidget*>(m_list) : m_empty);
}
