#pragma once

#include <QStyledItemDelegate>

// Paints one explorer tile from the model's roles: icon or thumbnail, the
// name on one (folder) or two (file) lines, the size, the download button
// of a peer's file, and the selection highlight.
class FileTileDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // withDownload: files carry a download button (a peer's explorer).
    explicit FileTileDelegate(bool withDownload, QObject* parent = nullptr);

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The whole name (and size) as a tooltip, since the tile may cut it.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // Where the download button of the tile in cell lies; empty where there
    // is none.
    QRect downloadButtonRect(const QRect& cell, const QModelIndex& index) const;
    // The tile inside its grid cell: 4 between tiles.
    static QRect tileRect(const QRect& cell);
    static QString iconName(const QModelIndex& index);

Q_SIGNALS:
    void downloadClicked(int row);

private:
    bool m_withDownload;
};
