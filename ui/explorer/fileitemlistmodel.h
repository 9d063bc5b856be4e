#pragma once

#include "files/fileitem.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

class DPFileExploreController;
class ThumbSource;

// The tiles of an explorer: one row per entry of the shown folder. The
// list is replaced (a reset) only by a new listing; selection and arriving
// thumbnails change single rows. Thumbnails are asked for only for the rows
// the view reports visible (plus a margin), at most kMaxThumbFetches at a
// time; a row scrolled away before its turn is never asked for.
class FileItemListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        IsDirRole,
        SizeTextRole,
        UriRole,
        SelectedRole,
        // Whether the tile wants a thumbnail at all.
        IsImageRole,
        // "" while there is none.
        ThumbPathRole,
        ThumbImageRole,
        // FileThumbnailMgr::FileIconKind of a file.
        IconKindRole,
    };

    static constexpr int kMaxThumbFetches = 6;
    static constexpr int kThumbMargin = 6;

    // Thumbnails from the controller's explorer.
    explicit FileItemListModel(DPFileExploreController& controller, QObject* parent = nullptr);
    FileItemListModel(
        DPFileExploreController& controller, std::shared_ptr<ThumbSource> thumbs, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const FileItem& item(int row) const { return m_items.at(row); }
    // The rows on screen, both included; -1, -1 for none.
    void setVisibleRange(int first, int last);
    int thumbFetchesInFlight() const { return int(m_inFlight.size()); }

private:
    struct Fetch;
    void resetFromController();
    void onSelectionChanged();
    bool inRange(int row) const;
    bool wanted(int row, const QString& uri) const;
    void pump();
    QCoro::Task<> fetchThumb(int row, FileUri uri);

    DPFileExploreController& m_controller;
    std::shared_ptr<ThumbSource> m_thumbs;
    // The controller's list as last reset; shared, not copied.
    QList<FileItem> m_items;
    std::vector<bool> m_selected;

    int m_first = -1;
    int m_last = -1;
    // Rows waiting for a turn, in the order asked.
    QList<int> m_pending;
    QSet<QString> m_inFlight;
    // uri → thumbnail path; "" when there is none to show.
    QHash<QString, QString> m_thumbPaths;
    mutable QCache<QString, QImage> m_images { 300 };
};
