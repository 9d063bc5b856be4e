/*
 * Keeps a flat list of peer records in step with the node manager and answers a view's questions
 * about each row. A nodeListChanged signal leads to a comparison by uuid between the held rows and
 * the manager's list, which yields removals, insertions and a final refresh. Names and online
 * states are read from the records when a view asks, while selection comes from the navigation
 * controller. Both are held by reference and must outlive the model.
 */
#include "ui/desktop/devices/mainnodelistcontroller.h"

#include "peers/transfernodemgr.h"
#include "ui/desktop/devices/mainselectednavcontroller.h"

#include <QSet>
#include <QUrl>

namespace {
QString uuidOf(const std::shared_ptr<TransferNodeWrap>& wrap)
{
    return wrap->transferNode->nodeUuid;
}
}

MainNodeListController::MainNodeListController(
    TransferNodeMgr& nodeMgr, MainSelectedNavController& navController, QObject* parent)
    : QAbstractListModel(parent)
    , m_nodeMgr(nodeMgr)
    , m_navController(navController)
{
    connect(
        &nodeMgr, &TransferNodeMgr::nodeListChanged, this, &MainNodeListController::onNodeListContextUpdate);
    // The signal does not say which row lost the selection, so the whole range is announced,
    // limited to SelectedRole.
    connect(&navController, &MainSelectedNavController::selectedChanged, this, [this] {
        if (!m_nodes.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_nodes.size()) - 1), { SelectedRole });
    });
    onNodeListContextUpdate();
}

std::shared_ptr<TransferNodeWrap> MainNodeListController::nodeAt(int row) const
{
    return row >= 0 && row < m_nodes.size() ? m_nodes[row] : nullptr;
}

QList<std::shared_ptr<TransferNodeWrap>> MainNodeListController::receivingPeers() const
{
    QList<std::shared_ptr<TransferNodeWrap>> peers;
    for (const auto& wrap : m_nodes) {
        if (!wrap->isOffline() && wrap->transferNode->canRecv)
            peers.append(wrap);
    }
    return peers;
}

void MainNodeListController::onNodeListContextUpdate()
{
    const QList<std::shared_ptr<TransferNodeWrap>> fresh = m_nodeMgr.getNodeList();
    QSet<QString> freshUuids;
    for (const auto& wrap : fresh)
        freshUuids.insert(uuidOf(wrap));

    // Runs from the last row up, so that a removal never shifts a row still to be checked.
    for (int row = int(m_nodes.size()) - 1; row >= 0; --row) {
        if (!freshUuids.contains(uuidOf(m_nodes[row]))) {
            beginRemoveRows({}, row, row);
            m_nodes.removeAt(row);
            endRemoveRows();
        }
    }
    QSet<QString> kept;
    for (const auto& wrap : m_nodes)
        kept.insert(uuidOf(wrap));
    QList<QString> keptInFreshOrder;
    for (const auto& wrap : fresh) {
        if (kept.contains(uuidOf(wrap)))
            keptInFreshOrder.append(uuidOf(wrap));
    }
    // A size difference also catches a uuid that the fresh list repeats, which row-by-row
    // insertion could not match.
    bool sameOrder = keptInFreshOrder.size() == m_nodes.size();
    for (qsizetype i = 0; sameOrder && i < m_nodes.size(); ++i)
        sameOrder = keptInFreshOrder[i] == uuidOf(m_nodes[i]);
    if (!sameOrder) {
        // The manager never reorders; should it, the rows start over.
        beginResetModel();
        m_nodes = fresh;
        endResetModel();
        return;
    }
    // The held rows are now a subsequence of fresh, so a mismatch at a row means that fresh[row]
    // is new. With A, B, C held and A, D, C fresh, B has gone above, D is inserted at row 1, and C
    // then matches at row 2.
    for (int row = 0; row < fresh.size(); ++row) {
        if (row >= m_nodes.size() || uuidOf(m_nodes[row]) != uuidOf(fresh[row])) {
            beginInsertRows({}, row, row);
            m_nodes.insert(row, fresh[row]);
            endInsertRows();
        }
    }
    // Names, platforms and online states may have changed in any row.
    m_nodes = fresh;
    // No roles are named, so views reread them all. Every row is included because its "found via"
    // text depends on another peer's name.
    if (!m_nodes.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_nodes.size()) - 1));
}

QString MainNodeListController::shownAddress(const TransferNode& node)
{
    // The authority drops the scheme and path; a text without "//" before the host yields an empty
    // string.
    return QUrl(node.nodeAddress).authority();
}

int MainNodeListController::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_nodes.size());
}

QVariant MainNodeListController::data(const QModelIndex& index, int role) const
{
    // An invalid index has row -1, for which nodeAt returns null.
    const auto wrap = nodeAt(index.row());
    if (!wrap)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case NodeNameRole:
        return wrap->getNodeName();
    case Qt::AccessibleTextRole:
        return wrap->isOffline() ? tr("%1（离线）").arg(wrap->getNodeName()) : wrap->getNodeName();
    case Qt::ToolTipRole:
        // Two devices of one name are told apart by where they are.
        return tr("%1\n地址：%2").arg(wrap->getNodeName(), shownAddress(*wrap->transferNode));
    case NodePlatRole:
        return wrap->transferNode->nodePlat;
    case NodeUuidRole:
        return wrap->transferNode->nodeUuid;
    case OfflineRole:
        return wrap->isOffline();
    case SelectedRole:
        return m_navController.isItemSelected(*wrap);
    case FoundViaRole: {
        // Named as this device shows that peer; gone from the list, it is
        // no longer worth a line.
        const auto via = wrap->foundVia.isEmpty() ? nullptr : m_nodeMgr.findPeer(wrap->foundVia);
        return via ? tr("经由 %1 发现").arg(via->getNodeName()) : QString();
    }
    default:
        return {};
    }
}
