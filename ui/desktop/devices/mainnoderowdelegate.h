#pragma once

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

// Paints one peer row of the navigation column: platform picture and name,
// under it the peer that brought the node where one did, shaded while
// selected, in greys while the peer is offline.
class MainNodeRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const QPixmap& icon(const QModelIndex& index, bool offline) const;

    mutable QHash<QString, QPixmap> m_icons;
};
