#pragma once

#include "clipboard/sharecontentbean.h"
#include "http/client/httpresult.h"
#include "peers/nodecallcontext.h"
#include "http/server/httprequest.h"
#include "http/server/httpresponse.h"
#include "server/transfernode.h"

#include <qcoro/qcorotask.h>

class NodePwdMgr;
class ShareClipBoardMgr;

// "/getShareContent" as this node answers it: the shared text, to a caller
// with a valid request token.
QCoro::Task<HttpResponse> answerGetShareContent(
    ShareClipBoardMgr& mgr, NodePwdMgr& pwdMgr, HttpRequest request);

namespace HttpHelper {
// The peer's shared text; data absent when its record is unreadable.
QCoro::Task<HttpResult<ShareContentBean>> getShareContent(NodeCallContext ctx, TransferNode node);
}
