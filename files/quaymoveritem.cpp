/*
 * Keeps the state, progress, times and failure of one transfer and announces their changes. State
 * changes go through setState(), which clears or fills in the failure and stamps the times; both
 * fail() overloads lead there with the reason already set. A run is let in by beginRun() and asked
 * to stop through the cancel token. The owner's clock is read only while its life token has not
 * expired.
 */
#include "files/quaymoveritem.h"

#include "files/nodequaymovermgr.h"
#include "platform/clock.h"

#include <algorithm>

QuaymoverItem::QuaymoverItem(NodeQuaymoverMgr& owner, qint64 createTime)
    : m_owner(owner)
    , m_ownerLife(owner.lifeToken())
    , m_createTime(createTime)
{
}

QCoro::Task<> QuaymoverItem::start()
{
    co_return;
}

bool QuaymoverItem::isRunning() const
{
    return m_state == QuaymoverState::QS_DOWNLOADING || m_state == QuaymoverState::QS_UPLOADING
        || m_state == QuaymoverState::QS_RECVING;
}

void QuaymoverItem::cancel()
{
    if (isFinalState(m_state))
        return;
    // A running item keeps its state here; the cancelled token makes a later fail(result) end it
    // as Cancelled.
    m_cancelToken.cancel();
    // Waiting for its turn: it ends now rather than when the turn comes.
    if (m_state == QuaymoverState::QS_NONE)
        fail(TransferFailure::Cancelled);
}

bool QuaymoverItem::prepareRetry()
{
    if (m_state != QuaymoverState::QS_ERROR)
        return false;
    // The old token would stay cancelled, so a new one is needed. Going to QS_NONE also clears the
    // failure, without which beginRun() would refuse a cancelled item.
    m_cancelToken = CancelToken();
    setState(QuaymoverState::QS_NONE);
    return true;
}

bool QuaymoverItem::beginRun()
{
    if (m_state == QuaymoverState::QS_NONE && m_cancelToken.isCancelled()) {
        fail(TransferFailure::Cancelled);
        return false;
    }
    // A failed item may run again directly unless it was cancelled: NoSpace passes, while
    // Cancelled is refused until prepareRetry() has cleared it.
    if (isRunning() || (isFinalState(m_state) && m_state != QuaymoverState::QS_ERROR)
        || m_failure == TransferFailure::Cancelled)
        return false;
    m_cancelToken = CancelToken();
    return true;
}

void QuaymoverItem::fail(const HttpResult<QString>& result)
{
    // Cancelling wins over whatever result the interrupted run came back with.
    if (m_cancelToken.isCancelled()) {
        fail(TransferFailure::Cancelled);
        return;
    }
    TransferFailure why = transferFailureOf(result);
    // The caller has already decided that the run failed, so a result that names no failure still
    // needs a reason.
    if (why == TransferFailure::None)
        why = TransferFailure::Other;
    // Asks about the bytes still to come: with 60 of 100 done that is 40, and never less than 0.
    if (why == TransferFailure::LocalFile && !m_localPath.isEmpty()
        && onFullDisk(m_localPath, std::max<qint64>(0, m_total - m_current)))
        why = TransferFailure::NoSpace;
    fail(why, why == TransferFailure::Refused ? result.message : QString());
}

void QuaymoverItem::fail(TransferFailure why, QString detail)
{
    // Compared before the fields are overwritten. setState() does nothing when the state stays
    // QS_ERROR, so a new reason has to emit changed() itself.
    const bool same = m_state == QuaymoverState::QS_ERROR && m_failure == why && m_failureDetail == detail;
    m_failure = why;
    m_failureDetail = std::move(detail);
    if (m_state == QuaymoverState::QS_ERROR) {
        if (!same)
            Q_EMIT changed();
        return;
    }
    setState(QuaymoverState::QS_ERROR);
}

QString QuaymoverItem::getFilename() const
{
    // lastIndexOf() gives -1 when there is no separator, so mid(0) returns the whole path. For
    // "a/b\c.txt" the cut is 3 and the result "c.txt".
    const qsizetype cut
        = std::max(m_localPath.lastIndexOf(QLatin1Char('/')), m_localPath.lastIndexOf(QLatin1Char('\\')));
    return m_localPath.mid(cut + 1);
}

int QuaymoverItem::progressPercent() const
{
    if (m_total <= 0)
        return 0;
    return int(m_current * 100 / m_total);
}

void QuaymoverItem::setState(QuaymoverState state)
{
    if (m_state == state)
        return;
    m_state = state;
    if (state != QuaymoverState::QS_ERROR) {
        m_failure = TransferFailure::None;
        m_failureDetail.clear();
    } else if (m_failure == TransferFailure::None) {
        // fail() sets its reason before coming here; a bare setState(QS_ERROR) gets Other, so an
        // item in error has a reason.
        m_failure = TransferFailure::Other;
    }
    if (!m_ownerLife.expired()) {
        const Clock& clock = m_owner.services().clock;
        // Set by the first run and kept by later ones, whereas the finish time is stamped anew at
        // each final state.
        if (isRunning() && !m_startTime)
            m_startTime = clock.nowMs();
        if (isFinalState(state))
            m_finishTime = clock.nowMs();
    }
    Q_EMIT changed();
}

void QuaymoverItem::setProgress(qint64 done, qint64 all)
{
    if (m_current == done && m_total == all)
        return;
    m_current = done;
    m_total = all;
    Q_EMIT changed();
}

void QuaymoverItem::setLocalPath(QString path)
{
    if (m_localPath == path)
        return;
    m_localPath = std::move(path);
    Q_EMIT changed();
}

void QuaymoverItem::setStartedOver()
{
    m_startedOver = true;
    Q_EMIT resumeDataChanged();
    Q_EMIT changed();
}

void QuaymoverItem::restore(const TransferHistory::Entry& entry)
{
    using Kind = TransferHistory::Entry::Kind;
    setLocalPath(entry.localPath);
    setProgress(entry.done, entry.total);
    m_startedOver = entry.startedOver;
    if (entry.arrived) {
        const bool sent = entry.kind == Kind::Upload || entry.kind == Kind::FolderUpload;
        setState(entry.kind == Kind::Receive ? QuaymoverState::QS_RECVED
                : sent                       ? QuaymoverState::QS_UPLOADED
                                             : QuaymoverState::QS_DOWNLOADED);
    } else {
        // An entry that did not arrive must carry a failure, so None is turned into Other.
        fail(entry.failure == TransferFailure::None ? TransferFailure::Other : entry.failure,
            entry.failureDetail);
    }
    // The times it had, not those of this start.
    m_startTime = entry.startedMs;
    m_finishTime = entry.finishedMs;
    setRecordId(entry.id);
    setRecordedFinish(entry.finishedMs);
}
