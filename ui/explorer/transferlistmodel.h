#pragma once

#include "files/quaymoverstate.h"
#include "ui/explorer/transferrate.h"

#include <QAbstractListModel>
#include <QList>

#include <memory>
#include <optional>
#include <unordered_map>

class Clock;
class NodeQuaymoverMgrs;
class QuaymoverItem;

// The rows of the transfer list: every listed item of every node, newest
// first, with the cell its state shows, a second line (speed and time left
// while running, size and time taken once finished) and the commands a
// finished file offers. The view calls refresh() once a second while shown;
// only rows whose text changed are reported, so an idle list costs nothing
// to repaint.
class TransferListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class RowKind { Waiting, Running, Finished, Failed, Cancelled, Other, Paused };
    enum class Action { Open, SaveAs, CopyToClipboard, OpenFolder, Delete, Cancel, Retry, Remove, Resume };
    enum Role {
        KindRole = Qt::UserRole + 1,
        // "等待下载...", the percentage, "下载失败", "已取消", "已暂停" or "".
        CellRole,
        DetailRole,
        // 0..1 while running.
        FractionRole,
        PathRole,
        // A whole folder: its row counts files.
        FolderRole,
        // Can be run again once it failed.
        RetryableRole,
    };

    static constexpr int kRefreshMs = 1000;

    TransferListModel(NodeQuaymoverMgrs& mgrs, const Clock& clock, QObject* parent = nullptr);
    ~TransferListModel() override;

    void refresh();
    std::shared_ptr<QuaymoverItem> itemAt(int row) const;

    static RowKind kindOf(const QuaymoverItem& item);
    // The commands a row offers, in the order shown: cancel while it waits
    // or runs, retry and remove once it failed or was cancelled, resume and
    // remove while paused; a finished file its five, a finished folder its
    // folder.
    static QList<Action> actions(RowKind kind, bool folder, bool retryable = true);
    // The commands of the row at index, file or folder.
    static QList<Action> actionsAt(const QModelIndex& index);
    // Those and, where they are not among them, remove: the row's menu.
    static QList<Action> menuActionsAt(const QModelIndex& index);
    static QString actionText(Action action);
    // The one-line reason of a failed row; "" where there is none to tell.
    static QString failureText(const QuaymoverItem& item);
    // "1.5 MB/s".
    static QString speedText(double bytesPerSecond);
    // "42 秒", "3 分 5 秒", "2 小时 10 分"; "不到 1 秒" below a second.
    static QString durationText(qint64 ms);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row
    {
        std::shared_ptr<QuaymoverItem> item;
        RowKind kind = RowKind::Other;
        QString name;
        QString cell;
        QString detail;
        double fraction = 0;
        QString path;
        bool folder = false;
        bool retryable = true;

        bool sameView(const Row& other) const;
    };
    // What the list remembers of an item between refreshes.
    struct Track
    {
        std::optional<TransferRate> rate;
        std::optional<qint64> finishedSize;
    };

    Row view(const std::shared_ptr<QuaymoverItem>& item, qint64 nowMs);
    // What a folder's row says about its files and size.
    static void describeFolder(Row& row, const QuaymoverItem& item);
    // Moves the rows to the new list by removals and insertions, so the
    // view keeps its scroll position and the rows that stayed.
    void applyRows(QList<Row> rows);

    NodeQuaymoverMgrs& m_mgrs;
    const Clock& m_clock;
    QList<Row> m_rows;
    std::unordered_map<const QuaymoverItem*, Track> m_tracks;
};
