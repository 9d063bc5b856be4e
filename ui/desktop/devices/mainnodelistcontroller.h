#pragma once

#include "server/transfernodewrap.h"

#include <QAbstractListModel>

#include <memory>

class MainSelectedNavController;
class PeerTlsPins;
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
        // How the peer is spoken to, when that needs saying: "未加密",
        // "身份已变化" or "身份验证失败"; else "".
        TlsNoteRole,
        // The note is a warning: the peer's certificate is refused.
        TlsWarningRole,
    };

    MainNodeListController(TransferNodeMgr& nodeMgr, MainSelectedNavController& navController,
        const PeerTlsPins& tlsPins, QObject* parent = nullptr);
    // A fingerprint in groups of four, which a person can compare.
    static QString shownFingerprint(const QString& sha256);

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
    const PeerTlsPins& m_tlsPins;
    QList<std::shared_ptr<TransferNodeWrap>> m_nodes;
};
