/*
 * Holds the selected navigation entry and announces it. Each handler sets both the key and the
 * node before emitting selectedChanged, so listeners that read back at once find a matching pair.
 */
#include "ui/desktop/devices/mainselectednavcontroller.h"

void MainSelectedNavController::onMineSelected()
{
    m_selectedNode.reset();
    m_navKey = NavKey::Mine;
    Q_EMIT selectedChanged();
}

void MainSelectedNavController::onShareContentSelected()
{
    m_selectedNode.reset();
    m_navKey = NavKey::ShareContent;
    Q_EMIT selectedChanged();
}

void MainSelectedNavController::onNodeItemSelected(std::shared_ptr<TransferNodeWrap> wrap)
{
    m_navKey = NavKey::NodeItem;
    m_selectedNode = std::move(wrap);
    Q_EMIT selectedChanged();
}

bool MainSelectedNavController::isItemSelected(const TransferNodeWrap& wrap) const
{
    // A null record selected as a peer matches no row.
    return m_navKey == NavKey::NodeItem && m_selectedNode
        && m_selectedNode->transferNode->nodeUuid == wrap.transferNode->nodeUuid;
}
