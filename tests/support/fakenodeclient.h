#pragma once

#include "peers/nodeclient.h"

#include <QHash>
#include <QStringList>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <functional>

// Answers the node manager's calls from scripted functions and records
// every call.
class FakeNodeClient : public NodeClient
{
public:
    using ConnectFn = std::function<ComExeResult<QuaymoverNodeContext>(const QString& address, const QString& pwd)>;
    using SyncFn = std::function<ComExeResult<QuaymoverNodeContext>(const TransferNode& node)>;

    ConnectFn onConnect = [](const QString&, const QString&) {
        return ComExeResult<QuaymoverNodeContext>::error(CommonError::make(-1, QStringLiteral("未知错误")));
    };
    SyncFn onSync = [](const TransferNode&) { return ComExeResult<QuaymoverNodeContext>::ok({}); };
    QStringList connectCalls;
    QStringList syncCalls; // node uuids in call order
    // How long a sync takes to answer; 0 answers at once.
    std::chrono::milliseconds syncDelay { 0 };

    QCoro::Task<ComExeResult<QuaymoverNodeContext>> connect(QString address, TransferNode, QString password) override
    {
        connectCalls.append(address);
        co_return onConnect(address, password);
    }
    QCoro::Task<ComExeResult<QuaymoverNodeContext>> syncTransferNodeContext(
        TransferNode node, TransferNode, QByteArray) override
    {
        syncCalls.append(node.nodeUuid);
        if (syncDelay.count() > 0)
            co_await QCoro::sleepFor(syncDelay);
        co_return onSync(node);
    }
};
