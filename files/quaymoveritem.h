#pragma once

#include "files/quaymoverstate.h"

#include <QString>

#include <qcoro/qcorotask.h>

class NodeQuaymoverMgr;

// One file crossing between nodes or copied into a storage space, as the
// transfer list shows it. Changed only on the event loop; readers poll the
// fields. Held by shared pointers: a running transfer keeps its item alive.
class QuaymoverItem
{
public:
    QuaymoverItem(NodeQuaymoverMgr& owner, qint64 createTime);
    virtual ~QuaymoverItem() = default;
    QuaymoverItem(const QuaymoverItem&) = delete;
    QuaymoverItem& operator=(const QuaymoverItem&) = delete;

    virtual QCoro::Task<> start();

    // The manager of the node on the other side (the own node's for
    // receives and local copies).
    NodeQuaymoverMgr& owner() const { return m_owner; }
    qint64 createTime() const { return m_createTime; }
    // Last component of the local path, after "/" or backslash.
    QString getFilename() const;
    // current × 100 / total, truncated; 0 without a positive total.
    int progressPercent() const;

    QuaymoverState state = QuaymoverState::QS_NONE;
    // Bytes so far and in all; 1 of 1 once a receive is done.
    qint64 current = 0;
    qint64 total = 1;
    // The file on this device: target of a download, source of an upload or
    // copy, stored file of a receive.
    QString localPath;

protected:
    void setProgress(qint64 done, qint64 all);

private:
    NodeQuaymoverMgr& m_owner;
    qint64 m_createTime;
};
