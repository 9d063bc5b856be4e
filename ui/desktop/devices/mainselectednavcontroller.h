#pragma once

#include "server/transfernodewrap.h"

#include <QObject>

#include <memory>

// Which entry of the navigation column is selected. A peer is told apart by
// its nodeUuid, never by the identity of its record, since the node list
// replaces records as peers sync.
class MainSelectedNavController : public QObject
{
    Q_OBJECT

public:
    enum class NavKey { Mine, ShareContent, NodeItem };

    NavKey navKey() const { return m_navKey; }
    // Set only while a peer is selected; kept when the peer leaves the list.
    std::shared_ptr<TransferNodeWrap> selectedNode() const { return m_selectedNode; }

    void onMineSelected();
    void onShareContentSelected();
    void onNodeItemSelected(std::shared_ptr<TransferNodeWrap> wrap);
    bool isItemSelected(const TransferNodeWrap& wrap) const;

Q_SIGNALS:
    // After every selection, also of the entry already selected.
    void selectedChanged();

private:
    NavKey m_navKey = NavKey::Mine;
    std::shared_ptr<TransferNodeWrap> m_selectedNode;
};
