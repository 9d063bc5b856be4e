#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>

class DesktopLauncher;
class DesktopNotifier;
class NodeQuaymoverMgrs;
class QuaymoverItem;

// Desktop notifications for files that arrive: files a peer uploaded here,
// always, and downloads of ours that finish while the window is hidden. A
// burst (a peer sending a folder of 500 files) is one notification, shown
// once no file has come for a moment. Its buttons open the file or show it
// in its folder.
class ReceivedFileNotifier : public QObject
{
    Q_OBJECT

public:
    using WindowHidden = std::function<bool()>;

    ReceivedFileNotifier(NodeQuaymoverMgrs& transfers, DesktopNotifier& notifier, DesktopLauncher& launcher,
        WindowHidden windowHidden, QObject* parent = nullptr);

    // How long a burst must be quiet before it is shown.
    static constexpr int kQuietMs = 1500;
    // Notifications whose buttons still work; older ones are forgotten.
    static constexpr qsizetype kKeptNotifications = 32;

private:
    // Files of one kind that came close together.
    struct Burst
    {
        QStringList paths;
        QTimer quiet;
    };

    void onListChanged();
    void onItemChanged(QuaymoverItem* item);
    void add(Burst& burst, const QString& path);
    void show(Burst& burst, bool received);
    void onAction(quint64 handle, const QString& key);

    NodeQuaymoverMgrs& m_transfers;
    DesktopNotifier& m_notifier;
    DesktopLauncher& m_launcher;
    WindowHidden m_windowHidden;
    // Received files listed so far (the own node's list only grows).
    qint64 m_receivedSeen = 0;
    // Downloads still running, watched until they end.
    QSet<QuaymoverItem*> m_running;
    Burst m_received;
    Burst m_downloaded;
    // The newest file of each shown notification, by its handle.
    QList<std::pair<quint64, QString>> m_shown;
};
