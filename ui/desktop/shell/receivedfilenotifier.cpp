/*
 * Gathers finished transfers into two bursts, received files and own downloads, and shows one
 * notification per burst once no new file has come for a while. List changes bring in received
 * files and put a watch on running downloads, whose own change signals report the end. Received
 * files are announced whatever the window's state, downloads just while it is hidden. Shown
 * handles are kept with a path, so a later button press can find its file.
 */
#include "ui/desktop/shell/receivedfilenotifier.h"

#include "files/nodequaymovermgr.h"
#include "files/nodequaymovermgrs.h"
#include "files/quaymoveritem.h"
#include "platform/desktoplauncher.h"
#include "platform/desktopnotifier.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {
const QString kOpen = QStringLiteral("open");
const QString kReveal = QStringLiteral("reveal");
// Names listed in the text of a burst; the title counts them all.
constexpr qsizetype kNamesShown = 3;
}

// Counting starts at the manager's present total, so files received before this object existed are
// not announced.
ReceivedFileNotifier::ReceivedFileNotifier(NodeQuaymoverMgrs& transfers, DesktopNotifier& notifier,
    DesktopLauncher& launcher, WindowHidden windowHidden, QObject* parent)
    : QObject(parent)
    , m_transfers(transfers)
    , m_notifier(notifier)
    , m_launcher(launcher)
    , m_windowHidden(std::move(windowHidden))
    , m_receivedSeen(transfers.getMyNodeTransferMgr().addedCount())
{
    for (const auto& entry : { std::pair { &m_received, true }, std::pair { &m_downloaded, false } }) {
        Burst* burst = entry.first;
        const bool received = entry.second;
        burst->quiet.setSingleShot(true);
        burst->quiet.setInterval(kQuietMs);
        connect(&burst->quiet, &QTimer::timeout, this, [this, burst, received] { show(*burst, received); });
    }
    connect(
        &m_transfers, &NodeQuaymoverMgrs::transferListChanged, this, &ReceivedFileNotifier::onListChanged);
    connect(&m_notifier, &DesktopNotifier::actionInvoked, this, &ReceivedFileNotifier::onAction);
}

void ReceivedFileNotifier::onListChanged()
{
    // Received files are listed once they are stored; the list keeps only the
    // newest, so those unlisted before this look were never seen.
    const NodeQuaymoverMgr& own = m_transfers.getMyNodeTransferMgr();
    const auto& items = own.items();
    // Position of the oldest listed item in the count of all added. With 12 added and 10 listed it
    // is 2; if 11 were seen, the loop reads index 11 - 2 = 9, the newest. A seen count of 1 is
    // first raised to 2, which keeps the index from going negative.
    const qint64 firstListed = own.addedCount() - items.size();
    for (m_receivedSeen = std::max(m_receivedSeen, firstListed); m_receivedSeen < own.addedCount();
         ++m_receivedSeen) {
        const auto& item = items[qsizetype(m_receivedSeen - firstListed)];
        if (item->state() == QuaymoverState::QS_RECVED)
            add(m_received, item->localPath());
    }
    // Downloads are listed when they start.
    for (const auto& item : m_transfers.getAllTransferItems()) {
        QuaymoverItem* raw = item.get();
        // The list signal comes many times for one item. The set keeps it from being connected
        // twice, and items that have already ended are not watched.
        if (isFinalState(raw->state()) || m_running.contains(raw))
            continue;
        m_running.insert(raw);
        connect(raw, &QuaymoverItem::changed, this, [this, raw] { onItemChanged(raw); });
        // The pointer serves just as a key here and is not followed. Removing it matters because a
        // later item could get the same address and be taken for one already watched.
        connect(raw, &QObject::destroyed, this, [this, raw] { m_running.remove(raw); });
    }
}

void ReceivedFileNotifier::onItemChanged(QuaymoverItem* item)
{
    if (!isFinalState(item->state()))
        return;
    m_running.remove(item);
    // Drops both connections to the item, so further changes after its end cannot announce it
    // twice.
    disconnect(item, nullptr, this, nullptr);
    if (item->state() == QuaymoverState::QS_DOWNLOADED && m_windowHidden())
        add(m_downloaded, item->localPath());
}

void ReceivedFileNotifier::add(Burst& burst, const QString& path)
{
    burst.paths.append(path);
    // Starting a running timer begins its interval anew, so the burst is shown kQuietMs after its
    // last file, not its first.
    burst.quiet.start();
}

void ReceivedFileNotifier::show(Burst& burst, bool received)
{
    // Takes the paths and leaves the burst empty, so files that come later form a new
    // notification.
    const QStringList paths = std::exchange(burst.paths, {});
    if (paths.isEmpty())
        return;
    const int count = int(paths.size());
    QString title;
    if (received)
        title = count == 1 ? tr("收到文件") : tr("收到 %n 个文件", nullptr, count);
    else
        title = count == 1 ? tr("下载完成") : tr("%n 个文件下载完成", nullptr, count);
    QStringList names;
    // Goes backwards to name the newest files first: paths a, b, c, d give "d, c, b, …".
    for (qsizetype i = paths.size() - 1; i >= 0 && names.size() < kNamesShown; --i)
        names.append(QFileInfo(paths[i]).fileName());
    if (count > kNamesShown)
        names.append(QStringLiteral("…"));
    // One file can be opened; a burst is shown in its folder.
    QList<DesktopNotifier::Action> actions;
    if (count == 1)
        actions.append({ kOpen, tr("打开") });
    actions.append({ kReveal, tr("打开文件夹") });
    const quint64 handle = m_notifier.notify(title, names.join(QStringLiteral(", ")), actions);
    // The newest path stands for the whole burst, so "打开文件夹" on several files reveals that one.
    m_shown.append({ handle, paths.last() });
    // Keeps the list bounded by dropping the oldest entry; a button pressed on that notification
    // then finds no handle and does nothing.
    if (m_shown.size() > kKeptNotifications)
        m_shown.removeFirst();
}

void ReceivedFileNotifier::onAction(quint64 handle, const QString& key)
{
    for (const auto& [shown, path] : std::as_const(m_shown)) {
        if (shown != handle)
            continue;
        if (key == kOpen)
            m_launcher.openPath(path);
        else if (key == kReveal)
            m_launcher.revealPath(path);
        return;
    }
}
