#pragma once

#include "clipboard/sharecontentbean.h"
#include "http/client/httpresult.h"
#include "server/dataprotectutils.h"
#include "server/transfernode.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>

class Clock;
class SharePreferenceUtils;
class TransferNodeMgr;

// The one shared text of this node: kept encrypted in "sharecontent",
// served to peers and brought up to date from them on request, or, with
// auto-sync on, whenever a peer's node-list push says its text is newer.
// Views watch shareContentChanged.
class ShareClipBoardMgr : public QObject
{
    Q_OBJECT

public:
    // Asks one peer for its text ("/getShareContent").
    using FetchShareContent = std::function<QCoro::Task<HttpResult<ShareContentBean>>(TransferNode node)>;

    ShareClipBoardMgr(QString filePath, DataProtectUtils cipher, const Clock& clock, TransferNodeMgr& nodeMgr,
        SharePreferenceUtils& prefs, FetchShareContent fetch, QObject* parent = nullptr);
    // Writes an edit still waiting for the throttle, so quitting right
    // after typing keeps it.
    ~ShareClipBoardMgr() override;

    // Loads the stored text once; every path that reads or replaces the
    // text calls it first, so a newer stored text is never overwritten.
    void init();
    const ShareContentBean& shareContent() const { return m_shareContent; }
    void onUpdate(const QString& text);
    // Replaces the file whole; failures are ignored (the next change retries).
    void save();
    // True when a peer's text replaced the local one. Throws when a peer
    // answers success without a readable record.
    QCoro::Task<bool> syncShareContent();
    QString getSaveContentFilepath() const { return m_filePath; }

    // "自动同步剪贴板", kept in the settings; on until turned off.
    bool autoSyncEnabled() const { return m_autoSync; }
    void setAutoSyncEnabled(bool enabled);
    // When the text last changed, as every push tells the peers.
    qint64 lastModifyTimeMs();
    // A peer's push said its text changed at timeMs. With auto-sync on and
    // that time newer than ours, that peer alone is asked for its text,
    // which is taken if it is still the newer one. A push comes at most
    // every few seconds per peer, and a peer already being asked is not
    // asked again meanwhile.
    void onPeerShareTime(const QString& peerUuid, qint64 timeMs);

    // Writes at once, then at most once a second while edits go on.
    static constexpr int kSaveThrottleMs = 1000;

Q_SIGNALS:
    void shareContentChanged();

private:
    // The throttle's second is over: write what came meanwhile, if anything.
    void onThrottleEnd();
    QCoro::Task<> takeNewerTextOf(QString peerUuid);

    QString m_filePath;
    DataProtectUtils m_cipher;
    const Clock& m_clock;
    TransferNodeMgr& m_nodeMgr;
    SharePreferenceUtils& m_prefs;
    FetchShareContent m_fetch;
    ShareContentBean m_shareContent;
    bool m_inited = false;
    bool m_savePending = false;
    bool m_autoSync = true;
    // Peers asked by auto-sync whose answer has not come yet.
    QSet<QString> m_asking;
    // Runs for a second after each write; a member, so nothing waits on it
    // once the manager is gone.
    QTimer m_throttle;
};
