/*
 * Shows the peers as rows and reports the one that is picked. The constructor builds a note with
 * the file count, the list and a cancel button; a click or an activation of a row ends in one
 * handler, which closes the dialog and then emits peerChosen. Row n of the list stands for entry n
 * of m_peers, so both must keep the same order.
 */
#include "ui/desktop/shell/uploadtargetdialog.h"

#include "ui/desktop/devices/mainnodeiconbuilder.h"
#include "ui/desktop/kit/theme.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {
constexpr int kIconSize = 32;
constexpr int kRowHeight = 48;
constexpr int kVisibleRows = 5;
}

UploadTargetDialog::UploadTargetDialog(
    QWidget* context, QList<std::shared_ptr<TransferNodeWrap>> peers, int fileCount)
    : CardDialog(context, tr("发送到设备"))
    , m_peers(std::move(peers))
    , m_rows(new QListWidget)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* note = new QLabel(tr("选择接收这 %n 个文件的设备", nullptr, fileCount));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::kTextSecondary.name()));
    column->addWidget(note);

    m_rows->setObjectName(QStringLiteral("uploadTargetRows"));
    m_rows->setAccessibleName(tr("发送到设备"));
    m_rows->setFrameShape(QFrame::NoFrame);
    m_rows->setIconSize(QSize(kIconSize, kIconSize));
    m_rows->setUniformItemSizes(true);
    m_rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows->setSelectionMode(QAbstractItemView::NoSelection);
    m_rows->setMouseTracking(true);
    m_rows->setStyleSheet(
        QStringLiteral("QListWidget::item { color: %1; border-bottom: 1px solid %2; }"
                       "QListWidget::item:hover, QListWidget::item:focus { background: %3; }")
            .arg(Theme::kTextPrimary.name(), Theme::kDivider.name(), Theme::kHoverGrey.name()));
    m_rows->viewport()->setCursor(Qt::PointingHandCursor);
    // The parameter was moved into m_peers, so the rows are built from the member.
    for (const auto& peer : m_peers) {
        auto* row = new QListWidgetItem(QIcon(MainNodeIconBuilder::buildAvatar(peer->transferNode->nodeUuid,
                                            peer->getNodeName(), peer->transferNode->nodePlat, kIconSize)),
            peer->getNodeName(), m_rows);
        row->setSizeHint(QSize(0, kRowHeight));
    }
    // Beyond five rows the list scrolls: 3 peers give 48 * 3 + 2 = 146 pixels, 8 peers give 48 * 5
    // + 2 = 242.
    m_rows->setFixedHeight(kRowHeight * int(std::min<qsizetype>(m_peers.size(), kVisibleRows)) + 2);
    // Click or Enter picks the row.
    connect(m_rows, &QListWidget::activated, this, [this](const QModelIndex& index) {
        const int row = index.row();
        // Some styles activate on a single click as well: pick once.
        if (m_chosen || row < 0 || row >= m_peers.size())
            return;
        m_chosen = true;
        // Our own shared_ptr keeps the peer alive through close() and the signal.
        const std::shared_ptr<TransferNodeWrap> chosen = m_peers[row];
        // Closed first, so that slots of peerChosen run with this dialog already out of the way.
        close();
        Q_EMIT peerChosen(chosen);
    });
    // Not every style activates on a single click, so a click is passed on as an activation.
    connect(m_rows, &QListWidget::clicked, m_rows, &QListWidget::activated);
    column->addWidget(m_rows);
    setBody(body);

    auto* cancel = addButton(tr("取消"), DialogButton::Secondary);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    setPreferredWidth(Theme::kDialogWidth);
}

QWidget* UploadTargetDialog::initialFocus() const
{
    return m_rows;
}
