#pragma once

#include "ui/explorer/transferlistmodel.h"

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

// Paints one row of the transfer list: the file's type icon (a folder's for
// a whole folder), its name over a second line (speed and time left, or size
// and time taken; a folder's file count first), and at the right the state's
// cell: a bar with the percentage while running, the command icons the row
// offers (five for a finished file; cancel or retry for a folder), or the
// waiting or failure text.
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

    // Where the n-th of `count` commands sits in the row's rect (right
    // aligned); by default among the five of a finished file.
    static QRect actionRect(const QRect& row, int n, int count = 5);
    static QString actionIcon(TransferListModel::Action action);
    // The command under the pointer is lit; answers whether that changed.
    bool setHover(const QModelIndex& index, int action);
    // The command under pos in the row, or -1.
    static int actionAt(const QModelIndex& index, const QRect& row, QPoint pos);

Q_SIGNALS:
    void actionTriggered(int row, TransferListModel::Action action);

private:
    QPersistentModelIndex m_hoverIndex;
    int m_hoverAction = -1;
};
