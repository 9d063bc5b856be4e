#pragma once

#include "http/server/httprequest.h"
#include "http/server/httpresponse.h"
#include "server/quaymovernodecontext.h"

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <functional>

class Clock;
class NodePwdMgr;
class TransferNodeMgr;

// The routes through which peers connect and keep their node lists in
// step: "/connect", "/syncTransferNodeContext", "/getSaveDirList" and
// "/cconnect". The own node mounts them in its route table.
class NodeRoutes
{
public:
    // The storage spaces as peers see them: a JSON array of {"name","sdId"}.
    using SaveDirList = std::function<nlohmann::ordered_json()>;
    using OwnUuid = std::function<QString()>;
    // A peer's push said when its shared text last changed.
    using ShareTimeHeard = std::function<void(const QString& peerUuid, qint64 timeMs)>;

    NodeRoutes(NodePwdMgr& pwdMgr, TransferNodeMgr& nodeMgr, const Clock& clock, OwnUuid ownUuid,
        SaveDirList saveDirList, ShareTimeHeard shareTimeHeard);

    QCoro::Task<HttpResponse> connect(HttpRequest request);
    QCoro::Task<HttpResponse> syncTransferNodeContext(HttpRequest request);
    QCoro::Task<HttpResponse> getSaveDirList(HttpRequest request);
    QCoro::Task<HttpResponse> cconnect(HttpRequest request);

private:
    NodePwdMgr& m_pwdMgr;
    TransferNodeMgr& m_nodeMgr;
    const Clock& m_clock;
    OwnUuid m_ownUuid;
    SaveDirList m_saveDirList;
    ShareTimeHeard m_shareTimeHeard;
    KnownNodeLists m_syncedLists;
};
