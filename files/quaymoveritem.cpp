#include "files/quaymoveritem.h"

#include <algorithm>

QuaymoverItem::QuaymoverItem(NodeQuaymoverMgr& owner, qint64 createTime)
    : m_owner(owner)
    , m_createTime(createTime)
{
}

QCoro::Task<> QuaymoverItem::start()
{
    co_return;
}

QString QuaymoverItem::getFilename() const
{
    const qsizetype cut = std::max(localPath.lastIndexOf(QLatin1Char('/')), localPath.lastIndexOf(QLatin1Char('\\')));
    return localPath.mid(cut + 1);
}

int QuaymoverItem::progressPercent() const
{
    if (total <= 0)
        return 0;
    return int(current * 100 / total);
}

void QuaymoverItem::setProgress(qint64 done, qint64 all)
{
    current = done;
    total = all;
}
