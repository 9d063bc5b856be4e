/*
 * Turns transfer items into display rows and keeps a Qt view in step with them. refresh() fetches
 * the items, builds a row for each with view(), forgets what it remembered of items that left, and
 * lets applyRows() report the differences as model signals. The tracks carry over from one refresh
 * to the next what is measured here: the speed samples and a finished file's size. data() answers
 * from the stored rows alone, so what a view shows is as old as the last refresh. The static
 * helpers turn kinds, failures, speeds and times into commands and text.
 */
#include "ui/explorer/transferlistmodel.h"

#include "files/fileuploaditem.h"
#include "files/fileutils.h"
#include "files/nodequaymovermgrs.h"
#include "files/folderuploaditem.h"
#include "files/quaymoveritem.h"
#include "files/recordedtransferitem.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <unordered_set>

TransferListModel::TransferListModel(NodeQuaymoverMgrs& mgrs, const Clock& clock, QObject* parent)
    : QAbstractListModel(parent)
    , m_mgrs(mgrs)
    , m_clock(clock)
{
}

TransferListModel::~TransferListModel() = default;

TransferListModel::RowKind TransferListModel::kindOf(const QuaymoverItem& item)
{
    switch (item.state()) {
    case QuaymoverState::QS_NONE:
        return RowKind::Waiting;
    case QuaymoverState::QS_DOWNLOADING:
    case QuaymoverState::QS_UPLOADING:
        return RowKind::Running;
    case QuaymoverState::QS_DOWNLOADED:
    case QuaymoverState::QS_UPLOADED:
    case QuaymoverState::QS_RECVED:
        return RowKind::Finished;
    // One state covers three kinds of row. Paused is asked first, so a paused item shows neither
    // as cancelled nor as failed.
    case QuaymoverState::QS_ERROR:
        if (item.isPaused())
            return RowKind::Paused;
        return item.failure() == TransferFailure::Cancelled ? RowKind::Cancelled : RowKind::Failed;
    default:
        return RowKind::Other;
    }
}

// folder matters only for a finished row and retryable only for a failed or cancelled one; other
// kinds ignore both.
QList<TransferListModel::Action> TransferListModel::actions(RowKind kind, bool folder, bool retryable)
{
    switch (kind) {
    case RowKind::Waiting:
    case RowKind::Running:
        return { Action::Cancel };
    case RowKind::Failed:
    case RowKind::Cancelled:
        if (!retryable)
            return { Action::Remove };
        return { Action::Retry, Action::Remove };
    case RowKind::Paused:
        return { Action::Resume, Action::Remove };
    case RowKind::Finished:
        if (folder)
            return { Action::OpenFolder };
        return { Action::Open, Action::SaveAs, Action::CopyToClipboard, Action::OpenFolder, Action::Delete };
    case RowKind::Other:
        break;
    }
    return {};
}

QList<TransferListModel::Action> TransferListModel::actionsAt(const QModelIndex& index)
{
    // Reads through the roles instead of m_rows, so it needs no model instance and also works
    // through a proxy that passes the roles on.
    return actions(RowKind(index.data(KindRole).toInt()), index.data(FolderRole).toBool(),
        index.data(RetryableRole).toBool());
}

// A finished file gets its five commands plus remove, a finished folder two in all. Failed,
// cancelled and paused rows already have remove from actions().
QList<TransferListModel::Action> TransferListModel::menuActionsAt(const QModelIndex& index)
{
    QList<Action> all = actionsAt(index);
    const RowKind kind = RowKind(index.data(KindRole).toInt());
    // A running one is cancelled first; "remove" then takes it off.
    if (kind == RowKind::Finished && !all.contains(Action::Remove))
        all.append(Action::Remove);
    return all;
}

QString TransferListModel::failureText(const QuaymoverItem& item)
{
    switch (item.failure()) {
    case TransferFailure::PeerOffline:
        return tr("对方已离线");
    case TransferFailure::NoResponse:
        return tr("对方无响应");
    case TransferFailure::NoSpace:
        return tr("磁盘空间不足");
    // The peer's text serves as the lookup key in the explorer's translation context. translate()
    // hands the key back when it finds no entry, so unknown wording appears as the peer sent it.
    case TransferFailure::Refused:
        // The peer's words, in this language where the explorer knows them.
        return item.failureDetail().isEmpty()
            ? tr("对方拒绝了请求")
            : tr("对方拒绝：%1")
                  .arg(QCoreApplication::translate("FileExploreController", item.failureDetail().toUtf8()));
    case TransferFailure::Changed:
        return tr("文件在对方已更改");
    case TransferFailure::LocalFile:
        return tr("无法读写本地文件");
    // Spelled out without a default, so that a compiler which checks enum switches can point at a
    // newly added reason.
    case TransferFailure::None:
    case TransferFailure::Cancelled:
    case TransferFailure::Other:
    case TransferFailure::Paused:
        break;
    }
    return QString();
}

QString TransferListModel::actionText(Action action)
{
    switch (action) {
    case Action::Open:
        return tr("打开");
    case Action::SaveAs:
        return tr("另存为");
    case Action::CopyToClipboard:
        return tr("复制到剪切板");
    case Action::OpenFolder:
        return tr("打开目录");
    case Action::Delete:
        return tr("删除文件");
    case Action::Cancel:
        return tr("取消");
    case Action::Retry:
        return tr("重试");
    case Action::Remove:
        return tr("从列表中移除");
    case Action::Resume:
        return tr("继续");
    }
    return QString();
}

QString TransferListModel::speedText(double bytesPerSecond)
{
    return tr("%1/s").arg(FileUtils::getPrintFormat(qint64(bytesPerSecond)));
}

// Works in whole seconds and drops the rest: 65000 ms gives 1 分 5 秒, and 3725000 ms gives 1 小时 2
// 分, without its last 5 seconds. Anything under 1000, negative values included, reads as less than
// a second.
QString TransferListModel::durationText(qint64 ms)
{
    if (ms < 1000)
        return tr("不到 1 秒");
    const qint64 seconds = ms / 1000;
    if (seconds < 60)
        return tr("%1 秒").arg(seconds);
    if (seconds < 3600)
        return tr("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
    return tr("%1 小时 %2 分").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

bool TransferListModel::Row::sameView(const Row& other) const
{
    // qFuzzyCompare() compares relative to the smaller value, which does not work when one side is
    // 0. Adding 1 to both moves the 0..1 range away from it.
    return item == other.item && kind == other.kind && name == other.name && cell == other.cell
        && detail == other.detail && qFuzzyCompare(1 + fraction, 1 + other.fraction) && path == other.path
        && folder == other.folder && retryable == other.retryable;
}

// Runs after view() has filled the row. Running and stopped folders put their file count in front
// of the detail found there; a finished one writes its detail anew.
void TransferListModel::describeFolder(Row& row, const QuaymoverItem& item)
{
    // Unchecked cast: the caller must have made sure of the type, as view() does with a
    // dynamic_cast.
    const auto& folder = static_cast<const FolderTransferItem&>(item);
    const QString separator = QStringLiteral("  ·  ");
    const QString size = FileUtils::getPrintFormat(std::max<qint64>(item.total(), 0));
    switch (row.kind) {
    case RowKind::Waiting:
        break;
    case RowKind::Running: {
        // Before the tree is known there is nothing to count yet.
        const QString files = folder.fileCount() > 0
            ? tr("%1/%2 个文件").arg(folder.filesDone()).arg(folder.fileCount())
            : tr("正在读取文件夹...");
        // With 3 of 10 files done and a speed already in the detail, this gives "3/10 个文件", the
        // separator, then the speed.
        row.detail = row.detail.isEmpty() ? files : files + separator + row.detail;
        break;
    }
    // Replaces the detail instead of extending it, because view() has already put the time taken
    // there and it would show twice.
    case RowKind::Finished: {
        QStringList parts { tr("%n 个文件", nullptr, folder.fileCount()), size };
        if (item.finishTime() > 0)
            parts.append(tr("用时 %1").arg(durationText(item.finishTime() - item.startTime())));
        row.detail = parts.join(separator);
        break;
    }
    case RowKind::Failed:
    case RowKind::Cancelled:
    case RowKind::Paused:
        // An item that stopped before its files were counted keeps only the detail it has, instead
        // of showing 0/0.
        if (folder.fileCount() > 0) {
            const QString files = tr("%1/%2 个文件").arg(folder.filesDone()).arg(folder.fileCount());
            row.detail = row.detail.isEmpty() ? files : files + separator + row.detail;
        }
        break;
    case RowKind::Other:
        break;
    }
}

TransferListModel::Row TransferListModel::view(const std::shared_ptr<QuaymoverItem>& item, qint64 nowMs)
{
    Row row;
    row.item = item;
    row.kind = kindOf(*item);
    row.name = item->getFilename();
    row.path = item->localPath();
    // Creates an empty track the first time an item is seen. The key is the bare address, so
    // refresh() has to drop the entry once the item leaves the list.
    Track& track = m_tracks[item.get()];
    const QString separator = QStringLiteral("  ·  ");
    // QS_NONE and QS_ERROR say nothing of the direction, so the item's type is asked as well.
    const bool upload = item->state() == QuaymoverState::QS_UPLOADING
        || item->state() == QuaymoverState::QS_UPLOADED || dynamic_cast<const FileUploadItem*>(item.get())
        || dynamic_cast<const FolderUploadItem*>(item.get());
    switch (row.kind) {
    case RowKind::Waiting:
        row.cell = upload ? tr("等待上传...") : tr("等待下载...");
        break;
    case RowKind::Running: {
        row.cell = QString::number(item->progressPercent()) + QLatin1Char('%');
        row.fraction = item->progressPercent() / 100.0;
        // Rows seen finished, failed, cancelled or paused drop their rate, so a transfer that runs
        // again gets a new average, seeded with startTime(), instead of one that spans the break.
        if (!track.rate)
            track.rate.emplace(item->startTime());
        // Has to come before the stall check and the speed, as both work from the latest sample.
        // For example, 4000000 bytes at the first sample, 2000 ms after the start, make 2000000
        // bytes per second; with a total of 10000000 the 6000000 left take 3 seconds.
        track.rate->sample(nowMs, item->current());
        // Nothing moved for a while: an old average would only mislead.
        if (track.rate->stalled(nowMs)) {
            row.detail = QStringLiteral("—");
        } else if (const auto speed = track.rate->bytesPerSecond()) {
            row.detail = speedText(*speed);
            // Without a known length there is nothing to count down.
            const qint64 remaining = item->total() > 0 ? item->total() - item->current() : -1;
            // A remaining count of -1 yields no time, nor does a speed of 0, and the speed then
            // stands alone. The factor 1000 is there because durationText() takes milliseconds.
            if (const auto left = track.rate->secondsLeft(remaining))
                row.detail += separator + tr("剩余 %1").arg(durationText(*left * 1000));
        }
        break;
    }
    case RowKind::Finished: {
        track.rate.reset();
        // Read once: the file is not expected to change under the list.
        if (!track.finishedSize) {
            const QFileInfo file(item->localPath());
            // -1 records that there was no plain file to measure. It keeps later refreshes from
            // asking the disk again and leaves the size out of the detail.
            track.finishedSize = file.isFile() ? file.size() : -1;
        }
        QStringList parts;
        if (*track.finishedSize >= 0)
            parts.append(FileUtils::getPrintFormat(*track.finishedSize));
        // Without a finish time above 0 the subtraction would give a meaningless duration, so that
        // part is left out.
        if (item->finishTime() > 0)
            parts.append(tr("用时 %1").arg(durationText(item->finishTime() - item->startTime())));
        row.detail = parts.join(separator);
        break;
    }
    case RowKind::Failed:
        track.rate.reset();
        row.cell = upload ? tr("上传失败") : tr("下载失败");
        row.detail = failureText(*item);
        row.fraction = item->progressPercent() / 100.0;
        break;
    case RowKind::Cancelled:
        track.rate.reset();
        row.cell = tr("已取消");
        row.fraction = item->progressPercent() / 100.0;
        break;
    case RowKind::Paused:
        track.rate.reset();
        row.cell = tr("已暂停");
        row.fraction = item->progressPercent() / 100.0;
        break;
    case RowKind::Other:
        break;
    }
    // Said while it runs again and once it ended, so that a download that
    // took longer than its kept part promised is explained.
    if (item->startedOver() && row.kind != RowKind::Waiting) {
        const QString note = tr("对方的文件已更改，已从头开始");
        row.detail = row.detail.isEmpty() ? note : note + separator + row.detail;
    }
    row.retryable = item->canRetry();
    // Comes after the switch because describeFolder() builds on the detail written there.
    if (dynamic_cast<const FolderTransferItem*>(item.get())) {
        row.folder = true;
        describeFolder(row, *item);
    } else if (const auto* recorded = dynamic_cast<const RecordedTransferItem*>(item.get())) {
        row.folder = recorded->isFolder();
        if (row.folder && recorded->fileCount() > 0) {
            // An errored record tells how far it got, such as 3/10; in other states the total
            // alone is shown.
            const QString files = recorded->state() == QuaymoverState::QS_ERROR
                ? tr("%1/%2 个文件").arg(recorded->filesDone()).arg(recorded->fileCount())
                : tr("%n 个文件", nullptr, recorded->fileCount());
            row.detail = row.detail.isEmpty() ? files : files + separator + row.detail;
        }
    }
    return row;
}

void TransferListModel::refresh()
{
    const QList<std::shared_ptr<QuaymoverItem>> items = m_mgrs.getAllTransferItems();
    // One reading for all rows, so their speeds are measured against the same moment.
    const qint64 now = m_clock.nowMs();
    QList<Row> rows;
    rows.reserve(items.size());
    for (const auto& item : items)
        rows.append(view(item, now));
    std::unordered_set<const QuaymoverItem*> listed;
    for (const auto& item : items)
        listed.insert(item.get());
    // Must come before applyRows(): m_rows still holds the old items until then, so no new item
    // can take over an address, and with it a stale rate or size, while its track exists.
    std::erase_if(m_tracks, [&](const auto& entry) { return !listed.contains(entry.first); });
    applyRows(std::move(rows));
}

// Works in three passes: remove what left, insert what is new, then report rows whose content
// changed. From A B C to N A C, B is removed, N is inserted at 0, and A and C stay in place,
// signalled only if their view differs.
void TransferListModel::applyRows(QList<Row> rows)
{
    std::unordered_set<const QuaymoverItem*> wanted;
    for (const Row& row : rows)
        wanted.insert(row.item.get());
    // Goes backwards so that a removal does not shift the rows still to be checked.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (!wanted.contains(m_rows[i].item.get())) {
            beginRemoveRows(QModelIndex(), i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        }
    }
    // The list keeps its order (newest first), so what is left is the new
    // list without the newcomers.
    for (int i = 0; i < rows.size(); ++i) {
        // Compares the item only; changed text is left to the last pass.
        if (i < m_rows.size() && m_rows[i].item == rows[i].item)
            continue;
        // Rows before i already match the new list, so finding the item from i onwards means it
        // moved and is not a newcomer.
        const bool known = std::any_of(m_rows.begin() + std::min<qsizetype>(i, m_rows.size()), m_rows.end(),
            [&](const Row& row) { return row.item == rows[i].item; });
        if (known) {
            // Reordered after all: start over rather than guess.
            beginResetModel();
            m_rows = std::move(rows);
            endResetModel();
            // The reset has delivered the new content and rows has been moved from, so the pass
            // below must not run.
            return;
        }
        beginInsertRows(QModelIndex(), i, i);
        m_rows.insert(i, rows[i]);
        endInsertRows();
    }
    // Both lists now hold the same items at the same positions, which makes the shared index
    // valid. Rows just inserted are copies and compare equal, so they cause no second signal.
    for (int i = 0; i < rows.size(); ++i) {
        if (!m_rows[i].sameView(rows[i])) {
            m_rows[i] = std::move(rows[i]);
            // No roles are named, which tells views that any of them may have changed.
            Q_EMIT dataChanged(index(i), index(i));
        }
    }
}

// Returns shared ownership, so the item stays alive for the caller even if a refresh removes its
// row. A row out of range gives null.
std::shared_ptr<QuaymoverItem> TransferListModel::itemAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    return m_rows[row].item;
}

int TransferListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent has to report 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TransferListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.name;
    case Qt::ToolTipRole:
    case PathRole:
        return row.path;
    case KindRole:
        // Passed as a plain int, which actionsAt() and menuActionsAt() cast back to RowKind.
        return int(row.kind);
    case CellRole:
        return row.cell;
    case DetailRole:
        return row.detail;
    case FractionRole:
        return row.fraction;
    case FolderRole:
        return row.folder;
    case RetryableRole:
        return row.retryable;
    default:
        return QVariant();
    }
}
