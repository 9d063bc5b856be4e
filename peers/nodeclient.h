#pragma once

#include "core/comexeresult.h"
#include "server/quaymovernodecontext.h"
#include "server/transfernode.h"

#include <qcoro/qcorotask.h>

// The two peer calls the node manager makes; the real one goes over HTTP,
// tests hand in a fake.
class NodeClient
{
public:
    virtual ~NodeClient() = default;
    // "/connect": the peer's node list on success (its password list has
    // already been merged); a success may carry no list if it was unreadable.
    // CommonErrors::kUnreachable when no connection was made.
    virtual QCoro::Task<ComExeResult<QuaymoverNodeContext>> connect(QString address, TransferNode ownNode,
                                                                    QString password)
        = 0;
    // "/syncTransferNodeContext" with the own node list as JSON text
    // (NodeListText). Throws when the answer is not a readable envelope; the
    // caller's round ends there.
    virtual QCoro::Task<ComExeResult<QuaymoverNodeContext>> syncTransferNodeContext(
        TransferNode node, TransferNode ownNode, QByteArray contextText)
        = 0;
};
