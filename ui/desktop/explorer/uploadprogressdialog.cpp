/*
 * Lists the files of an upload session with their states and polls the session by timer instead of
 * waiting for signals. Each tick copies status text and percentage into the tree items, and the
 * delegate of the first column paints the percentage as a strip under the name. The buttons and
 * Escape all end in leave(), which stops the timer, closes the dialog and then calls one session
 * method. The session is held by shared pointer, so it can go on after the dialog is gone.
 */
#include "ui/desktop/explorer/uploadprogressdialog.h"

#include "ui/desktop/kit/pagewidgets.h"
#include "ui/desktop/kit/progressstrip.h"
#include "ui/desktop/kit/toastutils.h"
#include "ui/explorer/uploadprogresssession.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace {
// The percentage of the running file, also as a bar under its name.
constexpr int kPercentRole = Qt::UserRole + 1;
constexpr int kStripHeight = 3;

class NameCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Every row keeps room for the bar, so rows do not jump as files start.
        return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 2 * kStripHeight + 4);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem text(option);
        // The text gets a rectangle 8 px shorter (2 * 3 + 2), which keeps it above the strip that
        // starts 6 px over the cell's bottom.
        text.rect.adjust(0, 0, 0, -(2 * kStripHeight + 2));
        QStyledItemDelegate::paint(painter, text, index);
        const QVariant percent = index.data(kPercentRole);
        // An unset or negative percentage paints no strip, while 0 still paints one at fraction
        // 0.0.
        if (!percent.isValid() || percent.toInt() < 0)
            return;
        const QRect cell = option.rect;
        paintProgressStrip(*painter,
            QRectF(cell.left() + 4, cell.bottom() - 2 * kStripHeight, cell.width() - 8, kStripHeight),
            percent.toInt() / 100.0);
    }
};
}

UploadProgressDialog::UploadProgressDialog(QWidget* context, std::shared_ptr<UploadProgressSession> session)
    : CardDialog(context, tr("添加文件中..."))
    , m_session(std::move(session))
    , m_rows(new QTreeWidget)
{
    m_rows->setColumnCount(2);
    m_rows->setHeaderHidden(true);
    m_rows->setRootIsDecorated(false);
    m_rows->setSelectionMode(QAbstractItemView::NoSelection);
    m_rows->setFocusPolicy(Qt::NoFocus);
    m_rows->setTextElideMode(Qt::ElideMiddle);
    m_rows->header()->setStretchLastSection(false);
    m_rows->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_rows->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_rows->setStyleSheet(QStringLiteral("QTreeWidget { border: none; }"));
    // The view does not take ownership of a delegate; the parent given here is what deletes it.
    m_rows->setItemDelegateForColumn(0, new NameCellDelegate(m_rows));
    PageWidgets::useThinScrollBar(m_rows);
    // Row numbers index both the tree and the session. redraw() uses the item of each row
    // unchecked, so the session's count must not grow beyond the rows made here.
    for (int row = 0; row < m_session->count(); ++row)
        new QTreeWidgetItem(m_rows, { m_session->fileName(row), QString() });
    // Two thirds of the window's height, as on a phone's sheet.
    const int windowHeight = context ? context->window()->height() : 600;
    // A window 900 high gives 900 * 2 / 3 - 110 = 490; one 200 high gives 133 - 110 = 23, raised
    // to 80.
    m_rows->setFixedHeight(std::max(80, windowHeight * 2 / 3 - 110));
    setBody(m_rows);

    m_cancel = addButton(tr("取消"), DialogButton::Secondary);
    connect(m_cancel, &QPushButton::clicked, this, [this] { leave(&UploadProgressSession::cancel); });
    m_background = addButton(tr("在后台进行"), DialogButton::Primary);
    connect(m_background, &QPushButton::clicked, this, [this] { sendToBackground(); });
    m_done = addButton(tr("完成"), DialogButton::Primary);
    m_done->hide();
    connect(m_done, &QPushButton::clicked, this, [this] { leave(&UploadProgressSession::finish); });
    setPreferredWidth(420);

    m_timer.setInterval(kRedrawMs);
    connect(&m_timer, &QTimer::timeout, this, &UploadProgressDialog::redraw);
    m_timer.start();
    // Fills the rows without waiting for the first tick. It comes after start(), so that a session
    // already uploaded stops the timer again at once.
    redraw();
}

void UploadProgressDialog::redraw()
{
    for (int row = 0; row < m_session->count(); ++row) {
        QTreeWidgetItem* item = m_rows->topLevelItem(row);
        const QString status = m_session->statusText(row);
        if (item->text(1) != status)
            item->setText(1, status);
        const int percent = m_session->runningPercent(row);
        // An unset value reads as 0 too, so without the validity test a first percentage of 0
        // would never be stored.
        if (item->data(0, kPercentRole).toInt() != percent || !item->data(0, kPercentRole).isValid())
            item->setData(0, kPercentRole, percent);
    }
    if (m_session->allFinal()) {
        m_cancel->hide();
        m_background->hide();
        m_done->show();
    }
    // Ended and uploaded are separate conditions: when every file is final but not all are
    // uploaded, the buttons change while polling goes on.
    if (m_session->allUploaded())
        m_timer.stop();
}

QString UploadProgressDialog::statusAt(int row) const
{
    QTreeWidgetItem* item = m_rows->topLevelItem(row);
    return item ? item->text(1) : QString();
}

void UploadProgressDialog::escapePressed()
{
    if (m_session->allFinal())
        leave(&UploadProgressSession::finish);
    else
        sendToBackground();
}

void UploadProgressDialog::sendToBackground()
{
    // Taken before leave(), so the toast does not have to ask a closed dialog for its window.
    QWidget* window = parentWidget();
    leave(&UploadProgressSession::continueInBackground);
    if (window)
        ToastUtils::showShortToast(window, tr("上传在后台继续，可在传输列表中查看"));
}

void UploadProgressDialog::leave(void (UploadProgressSession::*then)())
{
    m_timer.stop();
    // Closing leads to the dialog's deletion, and m_session goes with it; this copy keeps the
    // session alive through the call below.
    const std::shared_ptr<UploadProgressSession> session = m_session;
    close();
    (session.get()->*then)();
}
