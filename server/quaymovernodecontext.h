#pragma once

#include "server/transfernodewrap.h"

#include <QHash>
#include <QList>

#include <optional>

// The node list: the own entry first, then peers in the order they became
// known. On the wire only the node records travel. Entries are shared so that
// a sync round working on a copy of the list updates the live entries.
struct QuaymoverNodeContext
{
    QList<std::shared_ptr<TransferNodeWrap>> nodeList;

    // Far above any real group; a node keeps and reads no more, so a peer
    // cannot grow its memory or its answers without bound.
    static constexpr qsizetype kMaxNodes = 1000;

    nlohmann::ordered_json toJson() const;
    // Every entry read gets isMine false, syncFailCount 0 and lastSyncTimeMs
    // = nowMs. None when the object or any element cannot be read. Entries
    // past the first kMaxNodes are not read.
    static std::optional<QuaymoverNodeContext> fromJson(const nlohmann::ordered_json& json, qint64 nowMs);
    // The same entries as fromJson makes them, from records already read.
    static QuaymoverNodeContext received(const QList<TransferNode>& nodes, qint64 nowMs);
};

// A node list's toJson() as text, made again only when a record changed: a
// round sends the same list to every peer and every peer's sync is answered
// with it. Records change in place, so the check compares them, which costs
// far less than building and printing the JSON.
class NodeListText
{
public:
    QByteArray of(const QuaymoverNodeContext& context);

private:
    QList<TransferNode> m_nodes;
    QByteArray m_text;
};

// The list each peer sent last, as text and as read. In a quiet group a
// peer sends the same text round after round, and reading it again would
// cost more than all the rest of a sync.
class KnownNodeLists
{
public:
    // The list `text` holds when it is the text `peer` sent last, with new
    // entries as fromJson makes them.
    std::optional<QuaymoverNodeContext> find(const QString& peer, QByteArrayView text, qint64 nowMs) const;
    void remember(const QString& peer, const QByteArray& text, const QuaymoverNodeContext& context);

    // The texts kept for all peers together; a group whose lists are larger
    // is read as it comes.
    static constexpr qsizetype kMaxBytes = 8 * 1024 * 1024;

private:
    struct Entry
    {
        QByteArray text;
        QList<TransferNode> nodes;
    };
    QHash<QString, Entry> m_entries;
    qsizetype m_bytes = 0;
};
