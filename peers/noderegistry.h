#pragma once

#include "http/client/httpresult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include <optional>

// One record of the registry: where a node last said it could be reached.
struct GetNodeInfoListResItem
{
    QString nodeUuid;
    QString ipAddress;
    qint64 port = 0;
    qint64 updateTimeMs = 0;

    // Requires all four keys with their JSON types.
    static std::optional<GetNodeInfoListResItem> fromJson(const nlohmann::ordered_json& json);
};

// The service that remembers every node's current address, so that a peer
// whose address changed can be found again. Implemented by the vendor
// client; a node without a configured service answers every call at once
// with a failure.
class NodeRegistry
{
public:
    virtual ~NodeRegistry() = default;
    virtual bool isConfigured() const = 0;
    virtual QCoro::Task<HttpResult<QString>> updateNodeInfo(QString ip, qint64 port) = 0;
    virtual QCoro::Task<HttpResult<QList<GetNodeInfoListResItem>>> getNodeInfoList(QStringList uuids) = 0;
};
