#pragma once

#include "clipboard/sharecontentbean.h"
#include "http/client/httpresult.h"
#include "server/dataprotectutils.h"
#include "server/transfernode.h"

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>

class Clock;
class TransferNodeMgr;

// The one shared text of this node: kept encrypted in "sharecontent",
// served to peers and brought up to date from them on request. Views watch
// shareContentChanged.
class ShareClipBoardMgr : public QObject
{
    Q_OBJECT

public:
    // Asks one peer for its text ("/getShareContent").
    using FetchShareContent = std::function<QCoro::Task<HttpResult<ShareContentBean>>(TransferNode node)>;

    ShareClipBoardMgr(QString filePath, DataProtectUtils cipher, const Clock& clock, TransferNodeMgr& nodeMgr,
        FetchShareContent fetch, QObject* parent = nullptr);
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

    // Writes at once, then at most once a second while edits go on.
    static constexpr int kSaveThrottleMs = 1000;

Q_SIGNALS:
    void shareContentChanged();

private:
    // The throttle's second is over: write what came meanwhile, if anything.
    void onThrottleEnd();

    QString m_filePath;
    DataProtectUtils m_cipher;
    const Clock& m_clock;
    TransferNodeMgr& m_nodeMgr;
    FetchShareContent m_fetch;
    ShareContentBean m_shareContent;
    bool m_inited = false;
    bool m_savePending = false;
    // Runs for a second after each write; a member, so nothing waits on it
    // once the manager is gone.
    QTimer m_throttle;
};
