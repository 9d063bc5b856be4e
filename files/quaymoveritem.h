#pragma once

#include "files/quaymoverstate.h"
#include "files/transferfailure.h"
#include "files/transferhistory.h"
#include "http/client/canceltoken.h"

#include <QObject>
#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

class Clock;
class NodeQuaymoverMgr;

// One file crossing between nodes or copied into a storage space, as the
// transfer list shows it. Changed only on the event loop; every change of
// state, progress or path emits changed(). Held by shared pointers: a
// running transfer keeps its item alive.
class QuaymoverItem : public QObject
{
    Q_OBJECT

public:
    QuaymoverItem(NodeQuaymoverMgr& owner, qint64 createTime);

    // Runs the transfer; nothing when it runs already, has arrived or was
    // cancelled (retry() lets a cancelled one run again). A failed one goes
    // on from what its last run kept.
    virtual QCoro::Task<> start();
    // Stops it while it runs, or before its turn comes: it ends in QS_ERROR
    // with TransferFailure::Cancelled. No effect once it has ended.
    void cancel();
    // A failed or cancelled item made ready to start again; false for any
    // other.
    bool prepareRetry();
    // Drops what a broken run kept for the next one; called when the item
    // is deleted from its list.
    virtual void removeLeftovers() { }
    // Whether this side can run it again once it failed: not a file a peer
    // sent, nor an entry kept from an earlier run of the program.
    virtual bool canRetry() const { return true; }
    // Brought back unfinished from an earlier run of the program: it goes
    // on when resumed (retry()).
    bool isPaused() const
    {
        return m_state == QuaymoverState::QS_ERROR && m_failure == TransferFailure::Paused;
    }
    // The peer's file changed after part of it had arrived, so it began
    // again from the first byte.
    bool startedOver() const { return m_startedOver; }

    // What the kept list needs to bring it back unfinished after a restart
    // (source, target, the part file and its version); nothing for kinds
    // that cannot go on.
    virtual void describeForResume(TransferHistory::Entry&) const { }
    // Takes back what an earlier run kept: its path, progress, times and
    // how it ended (paused when it had not).
    virtual void restore(const TransferHistory::Entry& entry);

    // The row of the kept history that records it; 0 while none does, -1
    // once it left the list and must not be recorded again.
    qint64 recordId() const { return m_recordId; }
    void setRecordId(qint64 id) { m_recordId = id; }
    // finishTime() when it was last recorded; 0 while never.
    qint64 recordedFinish() const { return m_recordedFinish; }
    void setRecordedFinish(qint64 ms) { m_recordedFinish = ms; }

    // The manager of the node on the other side (the own node's for
    // receives and local copies).
    NodeQuaymoverMgr& owner() const { return m_owner; }
    qint64 createTime() const { return m_createTime; }
    // When it started moving (its create time if it never ran) and when it
    // reached a final state (0 until then), for the list's "took so long".
    // In memory only, like the item itself.
    qint64 startTime() const { return m_startTime ? m_startTime : m_createTime; }
    qint64 finishTime() const { return m_finishTime; }
    // Last component of the local path, after "/" or backslash.
    QString getFilename() const;
    // current × 100 / total, truncated; 0 without a positive total.
    int progressPercent() const;

    QuaymoverState state() const { return m_state; }
    bool isRunning() const;
    // Why it ended in QS_ERROR; None in every other state.
    TransferFailure failure() const { return m_failure; }
    // The peer's own words for a refusal; "" otherwise.
    const QString& failureDetail() const { return m_failureDetail; }
    // Bytes so far and in all; 1 of 1 once a receive is done.
    qint64 current() const { return m_current; }
    qint64 total() const { return m_total; }
    // The file on this device: target of a download, source of an upload or
    // copy, stored file of a receive.
    const QString& localPath() const { return m_localPath; }

Q_SIGNALS:
    void changed();
    // Something the kept list must hold at once happened (the version of
    // the part file became known, or it started over); progress is kept
    // in batches instead.
    void resumeDataChanged();

protected:
    // The owner went away (the application is being torn down): a
    // transfer still running must not reach it any more.
    bool ownerGone() const { return m_ownerLife.expired(); }
    // Called first by start(): false when the item must not run now
    // (running, arrived, cancelled); a cancel before the first run ends it
    // here. Otherwise a fresh token for this run.
    bool beginRun();
    // Cancelled, or the owner is gone: nothing more is started.
    bool cancelled() const { return m_cancelToken.isCancelled() || ownerGone(); }
    const CancelToken& cancelToken() const { return m_cancelToken; }
    // Ends a run in QS_ERROR: cancelled when the user asked for it, else
    // for the reason the result gives (a full disk told apart where the
    // local file lives).
    void fail(const HttpResult<QString>& result);
    void fail(TransferFailure why, QString detail = QString());
    // Sets the state; a state other than QS_ERROR clears the failure.
    void setState(QuaymoverState state);
    void setProgress(qint64 done, qint64 all);
    void setLocalPath(QString path);
    void setStartedOver();

private:
    NodeQuaymoverMgr& m_owner;
    // Expired once the owner is gone: the state still changes, nothing of
    // the owner's (its clock included) is reached.
    std::weak_ptr<const void> m_ownerLife;
    qint64 m_createTime;
    qint64 m_startTime = 0;
    qint64 m_finishTime = 0;
    QuaymoverState m_state = QuaymoverState::QS_NONE;
    TransferFailure m_failure = TransferFailure::None;
    QString m_failureDetail;
    CancelToken m_cancelToken;
    qint64 m_recordId = 0;
    qint64 m_recordedFinish = 0;
    bool m_startedOver = false;
    qint64 m_current = 0;
    qint64 m_total = 1;
    QString m_localPath;
};
