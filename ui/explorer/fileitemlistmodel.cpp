/*
 * Feeds an explorer's tiles from the controller's file list and fetches their thumbnails as the
 * view scrolls. A new listing resets the rows, while a selection change only signals the span of
 * rows it touched. The view reports its visible rows, which queues the missing thumbnails; pump
 * starts fetches up to the limit, and each one that ends stores its path, signals its row and
 * pumps again. Paths are kept by URI, not by row, so they survive a reset, whereas queued row
 * numbers do not.
 */
#include "ui/explorer/fileitemlistmodel.h"

#include "core/errorreporter.h"
#include "files/filethumbnailmgr.h"
#include "files/fileutils.h"
#include "ui/explorer/dpfileexplorecontroller.h"

#include <QPointer>

FileItemListModel::FileItemListModel(DPFileExploreController& controller, QObject* parent)
    : FileItemListModel(controller, controller.explorerPtr(), parent)
{
}

FileItemListModel::FileItemListModel(
    DPFileExploreController& controller, std::shared_ptr<ThumbSource> thumbs, QObject* parent)
    : QAbstractListModel(parent)
    , m_controller(controller)
    , m_thumbs(std::move(thumbs))
{
    connect(
        &controller, &FileExploreController::fileListReplaced, this, &FileItemListModel::resetFromController);
    connect(&controller, &DPFileExploreController::selectionChanged, this,
        &FileItemListModel::onSelectionChanged);
    // The controller may have its listing already, and its earlier signals did not reach this
    // model.
    resetFromController();
}

void FileItemListModel::resetFromController()
{
    beginResetModel();
    m_items = m_controller.explorer().fileList();
    m_selected.assign(size_t(m_items.size()), false);
    for (qsizetype row = 0; row < m_items.size(); ++row)
        m_selected[size_t(row)] = m_controller.hasItemSelected(m_items[row]);
    // Waiting entries are row numbers of the old list. Clearing the range as well makes the next
    // setVisibleRange do its work even if the view reports the same rows as before; until then no
    // row is wanted.
    m_pending.clear();
    m_first = m_last = -1;
    endResetModel();
}

void FileItemListModel::onSelectionChanged()
{
    // One pass over the rows per click; the view repaints only the span.
    int firstChanged = -1;
    int lastChanged = -1;
    for (int row = 0; row < int(m_items.size()); ++row) {
        const bool selected = m_controller.hasItemSelected(m_items[row]);
        if (m_selected[size_t(row)] == selected)
            continue;
        // If only rows 2 and 7 differ, both flags are updated here and one signal covers 2 to 7,
        // the unchanged rows between them included.
        m_selected[size_t(row)] = selected;
        if (firstChanged < 0)
            firstChanged = row;
        lastChanged = row;
    }
    if (firstChanged >= 0)
        Q_EMIT dataChanged(index(firstChanged), index(lastChanged), { SelectedRole });
}

int FileItemListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant FileItemListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const FileItem& item = m_items[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return item.uri.getFilename();
    case IsDirRole:
        return item.isDir;
    case SizeTextRole:
        return item.isDir ? QString() : FileUtils::getPrintFormat(item.fileSize);
    case UriRole:
        return item.uri.uri();
    case SelectedRole:
        return bool(m_selected[size_t(index.row())]);
    case IsImageRole:
        return !item.isDir && FileThumbnailMgr::needGetFileThumbFile(item.uri);
    case ThumbPathRole:
        return m_thumbPaths.value(item.uri.uri());
    case ThumbImageRole: {
        const QString path = m_thumbPaths.value(item.uri.uri());
        if (path.isEmpty())
            return {};
        // The cache may drop an image at a later insert, so a copy is returned and the pointer is
        // not kept. QImage shares its pixels, which makes the copy cheap.
        if (QImage* cached = m_images.object(path))
            return *cached;
        QImage image(path);
        if (image.isNull())
            return {};
        // The cache owns the new QImage and may delete it at any insert, so the local image is
        // what gets returned.
        m_images.insert(path, new QImage(image));
        return image;
    }
    case IconKindRole:
        return int(FileThumbnailMgr::fileIconKind(item.uri));
    default:
        return {};
    }
}

QHash<int, QByteArray> FileItemListModel::roleNames() const
{
    return {
        { NameRole, "name" },
        { IsDirRole, "isDir" },
        { SizeTextRole, "sizeText" },
        { UriRole, "uri" },
        { SelectedRole, "selected" },
        { IsImageRole, "isImage" },
        { ThumbPathRole, "thumbPath" },
        { ThumbImageRole, "thumbImage" },
        { IconKindRole, "iconKind" },
    };
}

// With rows 10 to 20 visible and a margin of 6, rows 4 to 26 are in range. The row must not be
// negative: near the top the lower bound falls below zero.
bool FileItemListModel::inRange(int row) const
{
    return m_first >= 0 && row >= m_first - kThumbMargin && row <= m_last + kThumbMargin
        && row < m_items.size();
}

// After a reset the same row number may stand for another file, so the URI has to match too.
// inRange comes first because it keeps the row inside m_items.
bool FileItemListModel::wanted(int row, const QString& uri) const
{
    return inRange(row) && m_items[row].uri.uri() == uri;
}

void FileItemListModel::setVisibleRange(int first, int last)
{
    if (first > last || last < 0 || m_items.isEmpty()) {
        // Nothing is visible, so the queue is emptied. Fetches already running go on, and their
        // slots come free when they end.
        m_first = m_last = -1;
        m_pending.clear();
        return;
    }
    if (first == m_first && last == m_last)
        return;
    m_first = std::max(0, first);
    m_last = std::min(last, int(m_items.size()) - 1);
    // Rows still in range keep their place in the queue, ahead of the ones added below.
    m_pending.removeIf([this](int row) { return !inRange(row); });
    // Without a thumbnail source nothing is ever queued, so fetchThumb can use the pointer
    // unchecked.
    if (!m_thumbs)
        return;
    const int from = std::max(0, m_first - kThumbMargin);
    const int to = std::min(int(m_items.size()) - 1, m_last + kThumbMargin);
    // The rows on screen first, then the margin below and above.
    auto consider = [this](int row) {
        const FileItem& item = m_items[row];
        if (item.isDir || !FileThumbnailMgr::needGetFileThumbFile(item.uri))
            return;
        const QString uri = item.uri.uri();
        // An empty path counts as known here, so a file found to have no thumbnail is not asked
        // for again.
        if (m_thumbPaths.contains(uri) || m_inFlight.contains(uri) || m_pending.contains(row))
            return;
        if (std::optional<QString> cached = m_thumbs->cachedThumb(item.uri)) {
            m_thumbPaths.insert(uri, *cached);
            Q_EMIT dataChanged(index(row), index(row), { ThumbPathRole, ThumbImageRole });
            return;
        }
        m_pending.append(row);
    };
    for (int row = m_first; row <= m_last; ++row)
        consider(row);
    for (int row = m_last + 1; row <= to; ++row)
        consider(row);
    for (int row = from; row < m_first; ++row)
        consider(row);
    pump();
}

void FileItemListModel::pump()
{
    while (m_inFlight.size() < kMaxThumbFetches && !m_pending.isEmpty()) {
        const int row = m_pending.takeFirst();
        if (!inRange(row))
            continue;
        const FileUri uri = m_items[row].uri;
        // Marked before the start, because fetchThumb takes the key out again when it ends, and
        // that may happen before startDetached returns.
        m_inFlight.insert(uri.uri());
        // Each fetch runs on its own and reports back to the model if it
        // is still there.
        startDetached(fetchThumb(row, uri));
    }
}

QCoro::Task<> FileItemListModel::fetchThumb(int row, FileUri uri)
{
    QPointer<FileItemListModel> self(this);
    // Its own reference keeps the source alive through the wait, even if the model is deleted
    // meanwhile.
    const std::shared_ptr<ThumbSource> thumbs = m_thumbs;
    const QString key = uri.uri();
    // Named: gcc 12 destroys a lambda made inside a co_await expression twice.
    std::function<bool()> stillWanted = [self, row, key] { return self && self->wanted(row, key); };
    const std::optional<QString> path = co_await thumbs->fetchThumb(uri, std::move(stillWanted));
    // The model may be gone after the wait, so no member is touched before this check.
    if (!self)
        co_return;
    m_inFlight.remove(key);
    // A path that arrived is kept even if the row has scrolled away. No path is recorded as
    // "nothing to show" only while the row is still wanted; otherwise the source may have given up
    // because of stillWanted, and the file can be queued again later.
    if (path)
        m_thumbPaths.insert(key, *path);
    else if (wanted(row, key))
        m_thumbPaths.insert(key, QString()); // nothing to show: the type icon stays
    if (path && wanted(row, key))
        Q_EMIT dataChanged(index(row), index(row), { ThumbPathRole, ThumbImageRole });
    // The slot freed above goes to the next waiting row, which keeps the queue moving without
    // another call from the view.
    pump();
}
