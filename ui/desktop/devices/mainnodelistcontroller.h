#pragma once

#include "server/transfernodewrap.h"

#include <QAbstractListModel>

#include <memory>

class MainSelectedNavController;
class TransferNodeMgr;

// The peers of the navigation column, in the node manager's order, as a
// list model: rows are inserted, removed or updated as the node list
// changes, never rebuilt wholesale, so the view keeps its scroll position.
class MainNodeListController : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        NodeNameRole = Qt::UserRole + 1,
        NodePlatRole,
        NodeUuidRole,
        OfflineRole,
        SelectedRole,
        // "经由 NAME 发现" for a node another peer's list brought, else "".
        FoundViaRole,
    };

    MainNodeListController(
        TransferNodeMgr& nodeMgr, MainSelectedNavController& navController, QObject* parent = nullptr);

    const QList<std::shared_ptr<TransferNodeWrap>>& nodes() const { return m_nodes; }
    std::shared_ptr<TransferNodeWrap> nodeAt(int row) const;
    // The listed peers that are online and take uploads, in list order.
    QList<std::shared_ptr<TransferNodeWrap>> receivingPeers() const;
    // Takes the node manager's current list.
    void onNodeListContextUpdate();
    // "IP:PORT", as the user would type it.
    static QString shownAddress(const TransferNode& node);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    TransferNodeMgr& m_nodeMgr;
    MainSelectedNavController& m_navController;
    QList<std::shared_ptr<TransferNodeWrap>> m_nodes;
};
