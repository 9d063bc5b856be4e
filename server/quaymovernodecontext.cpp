#include "server/quaymovernodecontext.h"

#include "core/logutils.h"

namespace {
constexpr const char* kNodeList = "nodeList";
}

nlohmann::ordered_json QuaymoverNodeContext::toJson() const
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& wrap : nodeList)
        list.push_back(wrap->transferNode->toJson());
    nlohmann::ordered_json json;
    json[kNodeList] = std::move(list);
    return json;
}

std::optional<QuaymoverNodeContext> QuaymoverNodeContext::fromJson(
    const nlohmann::ordered_json& json, qint64 nowMs)
{
    if (!json.is_object())
        return std::nullopt;
    const auto it = json.find(kNodeList);
    if (it == json.end() || !it->is_array())
        return std::nullopt;
    if (qsizetype(it->size()) > kMaxNodes)
        LogUtils::e(QStringLiteral("node list of %1 entries: only the first %2 are read")
                        .arg(it->size())
                        .arg(kMaxNodes));
    QuaymoverNodeContext context;
    for (const auto& element : *it) {
        if (context.nodeList.size() == kMaxNodes)
            break;
        auto node = TransferNode::fromJson(element);
        if (!node)
            return std::nullopt;
        auto wrap = std::make_shared<TransferNodeWrap>();
        wrap->lastSyncTimeMs = nowMs;
        wrap->transferNode = std::make_shared<TransferNode>(std::move(*node));
        context.nodeList.append(std::move(wrap));
    }
    return context;
}
