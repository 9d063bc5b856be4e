/*
 * Turns node lists into JSON and back, and saves that work for lists that did not change. Received
 * records are wrapped in new entries stamped with the caller's time, whether they were just parsed
 * or come from the list remembered for a peer. Both caches hold copies of the records, not the
 * shared entries, so a later change to a live entry cannot alter what was cached.
 */
#include "server/quaymovernodecontext.h"

#include "core/logutils.h"

#include <algorithm>

namespace {
constexpr const char* kNodeList = "nodeList";

std::shared_ptr<TransferNodeWrap> receivedEntry(TransferNode node, qint64 nowMs)
{
    auto wrap = std::make_shared<TransferNodeWrap>();
    wrap->lastSyncTimeMs = nowMs;
    wrap->transferNode = std::make_shared<TransferNode>(std::move(node));
    return wrap;
}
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
    // An empty m_text means nothing was built yet. Without that test an empty first list would
    // match the empty m_nodes and return no text instead of {"nodeList":[]}.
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
        // Stops before parsing, so a malformed entry at position 1001 goes unnoticed, while one
        // among the first 1000 rejects the whole list.
        if (context.nodeList.size() == kMaxNodes)
            break;
        auto node = TransferNode::fromJson(element);
        if (!node)
            return std::nullopt;
        context.nodeList.append(receivedEntry(std::move(*node), nowMs));
    }
    return context;
}

QuaymoverNodeContext QuaymoverNodeContext::received(const QList<TransferNode>& nodes, qint64 nowMs)
{
    QuaymoverNodeContext context;
    context.nodeList.reserve(nodes.size());
    for (const TransferNode& node : nodes)
        context.nodeList.append(receivedEntry(node, nowMs));
    return context;
}

std::optional<QuaymoverNodeContext> KnownNodeLists::find(
    const QString& peer, QByteArrayView text, qint64 nowMs) const
{
    const auto found = m_entries.constFind(peer);
    // Compared byte for byte: the same records with other spacing or key order count as a miss.
    if (found == m_entries.cend() || found->text != text)
        return std::nullopt;
    return QuaymoverNodeContext::received(found->nodes, nowMs);
}

void KnownNodeLists::remember(
    const QString& peer, const QByteArray& text, const QuaymoverNodeContext& context)
{
    // The peer's old text is about to be replaced, so its size leaves the total first: 100 bytes
    // kept and 120 new raise m_bytes by 20.
    if (const auto kept = m_entries.constFind(peer); kept != m_entries.cend())
        m_bytes -= kept->text.size();
    // Past the limit the entries of all peers go at once, this peer's old one included, so a total
    // of 0 is right even when the new text alone is too large to keep.
    if (m_bytes + text.size() > kMaxBytes) {
        m_entries.clear();
        m_bytes = 0;
        if (text.size() > kMaxBytes)
            return;
    }
    Entry& entry = m_entries[peer];
    entry.text = text;
    entry.nodes.clear();
    for (const auto& wrap : context.nodeList)
        entry.nodes.append(*wrap->transferNode);
    m_bytes += text.size();
}
