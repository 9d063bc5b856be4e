#pragma once

#include "ui/explorer/transferlistmodel.h"

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

// Paints one row of the transfer list: the file's type icon, its name over
// a second line (speed and time left, or size and time taken), and at the
// right the state's cell: a bar with the percentage while running, the five
// command icons of a finished file, or the waiting or failure text.
class TransferRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 52;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // Where the n-th command of a finished row sits in the row's rect.
    static QRect actionRect(const QRect& row, int n);
    static QString actionIcon(TransferListModel::Action action);
    // The command under the pointer is lit; answers whether that changed.
    bool setHover(const QModelIndex& index, int action);
    // The command under pos in a finished row, or -1.
    static int actionAt(const QModelIndex& index, const QRect& row, QPoint pos);

Q_SIGNALS:
    void actionTriggered(int row, TransferListModel::Action action);

private:
    QPersistentModelIndex m_hoverIndex;
    int m_hoverAction = -1;
};
