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

QString QuaymoverItem::getFilename() const
{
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
    const bool running = state == QuaymoverState::QS_DOWNLOADING || state == QuaymoverState::QS_UPLOADING
        || state == QuaymoverState::QS_RECVING;
    if (!m_ownerLife.expired()) {
        const Clock& clock = m_owner.services().clock;
        if (running && !m_startTime)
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
