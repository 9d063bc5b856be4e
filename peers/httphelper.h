#pragma once

#include "peers/nodecallcontext.h"
#include "peers/savediritembean.h"
#include "core/comexeresult.h"
#include "server/quaymovernodecontext.h"
#include "server/transfernode.h"

#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// The calls to a peer's node routes. Every call returns a result record,
// also when a peer answers something that is not an envelope (another web
// server, a captive portal). The file-service and clipboard calls live in
// their own folders on the same machinery (peers/httpcalls.h).
namespace HttpHelper {
// The peer's node list; its password list is merged into the password
// manager first. A success whose list was unreadable carries no value.
// CommonErrors::kUnreachable when no connection was made.
QCoro::Task<ComExeResult<QuaymoverNodeContext>> connect(
    NodeCallContext ctx, QString address, TransferNode ownNode, QString password);
// contextText: the own node list's JSON text (NodeListText). An answer
// that the peer gave before word for word is taken from `answered`, which
// keeps each readable one. shareTimeMs, when given, goes along as the
// optional "shareTimeMs".
QCoro::Task<ComExeResult<QuaymoverNodeContext>> syncTransferNodeContext(NodeCallContext ctx,
    TransferNode node, TransferNode ownNode, QByteArray contextText,
    std::shared_ptr<KnownNodeLists> answered = {}, std::optional<qint64> shareTimeMs = std::nullopt);
// The peer's storage spaces, without a token; an unreadable list is empty.
QCoro::Task<ComExeResult<QList<SaveDirItemBean>>> getSaveDirList(NodeCallContext ctx, QString address);
// "" on status 200; the body is not read.
QCoro::Task<ComExeResult<QString>> selfCheck(NodeCallContext ctx, QString address);
}
