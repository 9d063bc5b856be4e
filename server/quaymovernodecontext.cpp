#include "server/quaymovernodecontext.h"

#include "core/logutils.h"

#include <algorithm>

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

QByteArray NodeListText::of(const QuaymoverNodeContext& context)
{
    const auto& list = context.nodeList;
    const bool same = !m_text.isEmpty() && m_nodes.size() == list.size()
        && std::equal(m_nodes.cbegin(), m_nodes.cend(), list.cbegin(),
            [](const TransferNode& kept, const auto& wrap) { return kept == *wrap->transferNode; });
    if (!same) {
        m_nodes.clear();
        for (const auto& wrap : list)
            m_nodes.append(*wrap->transferNode);
        m_text = QByteArray::fromStdString(context.toJson().dump());
    }
    return m_text;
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
