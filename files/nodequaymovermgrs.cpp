#include "files/nodequaymovermgrs.h"

#include "files/nodequaymovermgr.h"
#include "files/quaymoverrecvitem.h"

#include <algorithm>

NodeQuaymoverMgrs::NodeQuaymoverMgrs(Services services, OwnNode ownNode, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_ownNode(std::move(ownNode))
{
}

NodeQuaymoverMgrs::~NodeQuaymoverMgrs() = default;

NodeQuaymoverMgr& NodeQuaymoverMgrs::getTransferMgr(const TransferNode& node)
{
    for (const auto& mgr : m_mgrs) {
        if (mgr->transferNode().nodeUuid == node.nodeUuid) {
            mgr->setTransferNode(node);
            return *mgr;
        }
    }
    m_mgrs.push_back(std::make_unique<NodeQuaymoverMgr>(*this, node));
    return *m_mgrs.back();
}

NodeQuaymoverMgr& NodeQuaymoverMgrs::getMyNodeTransferMgr()
{
    return getTransferMgr(m_ownNode());
}

QList<std::shared_ptr<QuaymoverItem>> NodeQuaymoverMgrs::getAllTransferItems(bool onlyRecv) const
{
    QList<std::shared_ptr<QuaymoverItem>> all;
    for (const auto& mgr : m_mgrs) {
        for (const auto& item : mgr->items()) {
            if (!onlyRecv || dynamic_cast<const QuaymoverRecvItem*>(item.get()))
                all.append(item);
        }
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a->createTime() > b->createTime(); });
    return all;
}

void NodeQuaymoverMgrs::notifyListChange()
{
    Q_EMIT transferListChanged();
}
