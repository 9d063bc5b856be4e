/*
 * Keeps the list of known nodes and exchanges it with the peers on it. Entries come in through
 * connectNode, onNodeConnect and mergeContext, and leave through forgetNode or makeRoom. The timer
 * starts sendSyncReq, which awaits syncNodeListContext for one peer after another; that sends the
 * whole list and counts failures, but does not merge the answer. Entries are shared pointers, so
 * one stays valid across a co_await even after it left the list. The manager itself may be
 * destroyed meanwhile, so each coroutine checks a QPointer before touching members again.
 */
#include "peers/transfernodemgr.h"

#include "core/errorreporter.h"
#include "core/logutils.h"
#include "peers/nodeclient.h"
#include "platform/clock.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

namespace {
const QString kCannotConnectSelf = QStringLiteral("不能连接自己");
const QString kAlreadyExists = QStringLiteral("已存在");
const QString kConnectFailed = QStringLiteral("连接失败");
const QString kCannotReceive = QStringLiteral("对方无法接收请求");
const QString kTooFrequent = QStringLiteral("请求太频繁");

// The node that answered a connect: its entry at the address called, else
// the first, where a node lists itself.
QString answeringNode(const QuaymoverNodeContext& received, const QString& address)
{
    for (const auto& wrap : received.nodeList) {
        if (wrap->transferNode->nodeAddress == address)
            return wrap->transferNode->nodeUuid;
    }
    // Reached when the node lists itself under another address than the one called. An empty list
    // gives "", which mergeContext takes as an unknown sender.
    return received.nodeList.isEmpty() ? QString() : received.nodeList.first()->transferNode->nodeUuid;
}
}

TransferNodeMgr::TransferNodeMgr(
    NodeClient& client, const Clock& clock, SharePreferenceUtils& prefs, SelfNode selfNode, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_clock(clock)
    , m_selfNode(std::move(selfNode))
    , m_peerPrefs(prefs)
{
    // Ticks start with construction, but onTimer ignores them until initContext has run.
    m_timer.setInterval(kSyncPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &TransferNodeMgr::onTimer);
    m_timer.start();
}

ComExeResult<QString> TransferNodeMgr::failure(const QString& message)
{
    return ComExeResult<QString>::error(CommonError::make(CommonErrors::kGeneric, message));
}

void TransferNodeMgr::initContext()
{
    if (m_contextInited)
        return;
    m_contextInited = true;
    // Drops whatever came in earlier, so that the own entry is the first one. It stays first, as
    // later entries are appended and only peers are removed.
    m_nodeContext.nodeList.clear();
    auto own = std::make_shared<TransferNodeWrap>();
    own->transferNode = m_selfNode(); // shared: the own entry follows address changes
    own->isMine = true;
    m_nodeContext.nodeList.append(own);
    onNodeListContextUpdate();
}

// The list is a copy, the entries are not: a change made through one shows in the manager's own
// list.
QList<std::shared_ptr<TransferNodeWrap>> TransferNodeMgr::getNodeList() const
{
    QList<std::shared_ptr<TransferNodeWrap>> peers;
    for (const auto& wrap : m_nodeContext.nodeList) {
        if (!wrap->isMine)
            peers.append(wrap);
    }
    return peers;
}

void TransferNodeMgr::onNodeListContextUpdate()
{
    Q_EMIT nodeListChanged();
}

QCoro::Task<ComExeResult<QString>> TransferNodeMgr::connectNode(QString address, QString password)
{
    const std::shared_ptr<TransferNode> self = m_selfNode();
    // m_selfNode has just refreshed the record, so this compares with the current address.
    if (address == self->nodeAddress)
        co_return failure(kCannotConnectSelf);
    for (const auto& wrap : std::as_const(m_nodeContext.nodeList)) {
        if (wrap->transferNode->nodeAddress == address)
            co_return failure(kAlreadyExists);
    }
    QPointer<TransferNodeMgr> alive(this);
    try {
        // self is held by this coroutine, which keeps the record alive while the request is under
        // way.
        auto result = co_await m_client.connect(address, *self, password);
        if (!alive)
            co_return failure(kConnectFailed);
        if (!result.isSuccess())
            co_return ComExeResult<QString>::from(result);
        // A success may still carry no context, and the lines below dereference it.
        if (!result.data())
            co_return failure(kConnectFailed);
        const QString peer = answeringNode(*result.data(), address);
        // Connecting is what brings a forgotten node back.
        m_peerPrefs.setForgotten(peer, false);
        // The forgotten mark has to be gone by now, since mergeContext turns away a forgotten
        // sender's list as a whole.
        mergeContext(peer, *result.data());
        // A node first heard of through another peer has now been reached directly, so foundVia is
        // emptied. The signal is sent only if it held something; mergeContext has already
        // announced its own changes.
        if (const auto wrap = findPeer(peer); wrap && !std::exchange(wrap->foundVia, QString()).isEmpty())
            onNodeListContextUpdate();
        co_return ComExeResult<QString>::ok(QStringLiteral("data"));
    } catch (const std::exception& e) {
        // The user's connect must end with an answer whatever the client did.
        LogUtils::e(kConnectFailed + QLatin1Char(' ') + QString::fromUtf8(e.what()));
        co_return failure(kConnectFailed);
    }
}

void TransferNodeMgr::onNodeConnect(const TransferNode& node)
{
    m_peerPrefs.setForgotten(node.nodeUuid, false);
    bool found = false;
    for (const auto& wrap : std::as_const(m_nodeContext.nodeList)) {
        if (wrap->transferNode->nodeUuid == node.nodeUuid) {
            found = true;
            const bool updated = wrap->transferNode->update(node);
            // Connected itself: no longer only another peer's word.
            const bool cameDirect = !std::exchange(wrap->foundVia, QString()).isEmpty();
            // Nothing new to show or pass on: neither a signal nor a sync round follows.
            if (!updated && !cameDirect)
                return;
            break;
        }
    }
    if (!found) {
        if (!makeRoom()) {
            LogUtils::e(QStringLiteral("node list full: %1 not added").arg(node.nodeUuid));
            return;
        }
        auto wrap = std::make_shared<TransferNodeWrap>();
        // A copy, so the entry does not depend on the caller's object.
        wrap->transferNode = std::make_shared<TransferNode>(node);
        // Counts as just synced, so unforced rounds leave the newcomer alone for the first 5000
        // ms.
        wrap->lastSyncTimeMs = m_clock.nowMs();
        adopt(*wrap, QString());
        m_nodeContext.nodeList.append(wrap);
    }
    onNodeListContextUpdate();
    startDetached(sendSyncReq(true)); // the caller's route answers without waiting for the round
}

// Sorts the received entries into new and known ones, then refreshes the sender's record and
// appends the new ones as far as there is room. True only when the list changed in a way that was
// also signalled.
bool TransferNodeMgr::mergeContext(const QString& senderUuid, const QuaymoverNodeContext& received)
{
    if (!senderUuid.isEmpty() && m_peerPrefs.isForgotten(senderUuid))
        return false;
    QHash<QString, std::shared_ptr<TransferNodeWrap>> index;
    for (const auto& wrap : std::as_const(m_nodeContext.nodeList))
        index.insert(wrap->transferNode->nodeUuid, wrap);

    QList<std::shared_ptr<TransferNodeWrap>> added;
    std::shared_ptr<TransferNodeWrap> receivedSender;
    for (const auto& incoming : received.nodeList) {
        const QString uuid = incoming->transferNode->nodeUuid;
        if (uuid == senderUuid)
            receivedSender = incoming;
        const auto kept = index.value(uuid);
        if (!kept) {
            // Else every peer that still lists it would bring it back.
            if (m_peerPrefs.isForgotten(uuid))
                continue;
            // The sender speaks for itself, so its own entry gets no foundVia; the others name the
            // sender there.
            adopt(*incoming, uuid == senderUuid ? QString() : senderUuid);
            added.append(incoming);
            continue;
        }
        // Another peer's word on an address counts only once we lost the node.
        if (kept->isOffline() && incoming->transferNode->nodeAddress != kept->transferNode->nodeAddress)
            kept->transferNode->nodeAddress = incoming->transferNode->nodeAddress;
    }

    bool changed = false;
    if (!senderUuid.isEmpty() && receivedSender) {
        if (const auto kept = index.value(senderUuid)) {
            // Only the sender's record is updated in full, from what it says about itself.
            changed = kept->transferNode->update(*receivedSender->transferNode);
            if (kept->isOffline()) {
                // Its list has reached us, so the failures counted while it was offline no longer
                // hold.
                kept->syncFailCount = 0;
                changed = true;
            }
        }
    }
    // The own entry takes a place too. With 3 places left and 5 new nodes, the first 3 are kept
    // and 2 are logged as dropped. Unlike makeRoom, a merge pushes no offline peer out.
    const qsizetype room = QuaymoverNodeContext::kMaxNodes - m_nodeContext.nodeList.size();
    if (added.size() > room) {
        LogUtils::e(QStringLiteral("node list full: %1 nodes from %2 dropped")
                        .arg(added.size() - std::max<qsizetype>(room, 0))
                        .arg(senderUuid));
        added.resize(std::max<qsizetype>(room, 0));
    }
    if (!added.isEmpty()) {
        m_nodeContext.nodeList.append(added);
        changed = true;
    }
    if (changed)
        onNodeListContextUpdate();
    return changed;
}

// Overwrites both fields, so a label or origin that came with a received entry does not survive;
// the label is the one stored on this device.
void TransferNodeMgr::adopt(TransferNodeWrap& wrap, const QString& foundVia) const
{
    wrap.label = m_peerPrefs.label(wrap.transferNode->nodeUuid);
    wrap.foundVia = foundVia;
}

std::shared_ptr<TransferNodeWrap> TransferNodeMgr::findPeer(const QString& nodeUuid) const
{
    for (const auto& wrap : m_nodeContext.nodeList) {
        // The own entry is never found, which keeps forgetNode from removing it.
        if (!wrap->isMine && wrap->transferNode->nodeUuid == nodeUuid)
            return wrap;
    }
    return nullptr;
}

void TransferNodeMgr::setNodeLabel(const QString& nodeUuid, const QString& label)
{
    // May be null: the label is stored all the same, and adopt applies it once the node is listed.
    const auto listed = findPeer(nodeUuid);
    QString kept = label.trimmed();
    // A label that only repeats the node's own name would hide its later
    // renames.
    if (listed && kept == listed->ownName())
        kept.clear();
    if (!m_peerPrefs.setLabel(nodeUuid, kept))
        LogUtils::e(QStringLiteral("label of %1 not saved").arg(nodeUuid));
    if (listed) {
        listed->label = kept;
        onNodeListContextUpdate();
    }
}

void TransferNodeMgr::forgetNode(const QString& nodeUuid)
{
    const auto listed = findPeer(nodeUuid);
    if (!listed)
        return;
    // A failed save is only logged; the node leaves the list either way.
    if (!m_peerPrefs.setForgotten(nodeUuid, true))
        LogUtils::e(QStringLiteral("forgotten node %1 not saved").arg(nodeUuid));
    m_nodeContext.nodeList.removeOne(listed);
    onNodeListContextUpdate();
}

bool TransferNodeMgr::makeRoom()
{
    if (m_nodeContext.nodeList.size() < QuaymoverNodeContext::kMaxNodes)
        return true;
    // A node that connects itself counts more than one that is unreachable.
    for (qsizetype i = 0; i < m_nodeContext.nodeList.size(); ++i) {
        const auto& wrap = m_nodeContext.nodeList[i];
        if (!wrap->isMine && wrap->isOffline()) {
            // wrap refers into the list and is invalid after this, hence the return at once. The
            // first offline peer goes, the one listed longest; the caller signals the change.
            m_nodeContext.nodeList.removeAt(i);
            return true;
        }
    }
    return false;
}

QCoro::Task<ComExeResult<QuaymoverNodeContext>> TransferNodeMgr::syncNodeListContext(
    std::shared_ptr<TransferNodeWrap> wrap, bool force)
{
    using Result = ComExeResult<QuaymoverNodeContext>;
    if (!wrap->transferNode->canRecv)
        co_return Result::error(CommonError::make(CommonErrors::kGeneric, kCannotReceive));
    // With the last sync at 10000, a call at 14900 is refused (4900 < 5000) and one at 15000 goes
    // through. A forced call skips the rule.
    if (!force && m_clock.nowMs() - wrap->lastSyncTimeMs < kMinSyncIntervalMs)
        co_return Result::error(CommonError::make(CommonErrors::kGeneric, kTooFrequent));
    QPointer<TransferNodeMgr> alive(this);
    // The own record is brought up to date first: the list holds it too.
    TransferNode own = *m_selfNode();
    Result result = co_await m_client.syncTransferNodeContext(
        *wrap->transferNode, std::move(own), getNodeListContextText());
    if (!alive)
        co_return result;
    // The interval runs from the end of the exchange, failed ones included.
    wrap->lastSyncTimeMs = m_clock.nowMs();
    // Must come before the counter changes, because it compares the result with the state before
    // it.
    logSyncStateChange(*wrap, result);
    if (result.isSuccess())
        wrap->syncFailCount = 0;
    else
        ++wrap->syncFailCount;
    co_return result;
}

// Three failures and then a success arrive with counts 0, 1, 2 and 3: the first logs the failure,
// the next two nothing, the last the recovery.
void TransferNodeMgr::logSyncStateChange(
    const TransferNodeWrap& wrap, const ComExeResult<QuaymoverNodeContext>& result)
{
    const QString peer = wrap.transferNode->nodeUuid + QLatin1Char(' ') + wrap.transferNode->nodeAddress;
    if (!result.isSuccess() && wrap.syncFailCount == 0)
        LogUtils::e(QStringLiteral("sync with %1 failed: %2").arg(peer, result.errorValue().message));
    else if (result.isSuccess() && wrap.syncFailCount > 0)
        LogUtils::d(QStringLiteral("sync with %1 works again").arg(peer));
}

QCoro::Task<> TransferNodeMgr::sendSyncReq(bool isForce)
{
    QPointer<TransferNodeMgr> alive(this);
    // A copy also because the list may change at each co_await, which would break a loop over the
    // member itself.
    const auto round = m_nodeContext.nodeList; // entries added meanwhile wait for the next round
    for (const auto& wrap : round) {
        // A node forgotten during the round gets no more.
        if (wrap->isMine || !wrap->transferNode->canRecv || isForgotten(wrap->transferNode->nodeUuid))
            continue;
        // The result is dropped on purpose: a refusal or failure of one peer must not end the
        // round for those after it.
        co_await syncNodeListContext(wrap, isForce);
        if (!alive)
            co_return;
    }
    // Sent once per round even if no node was added, since failure counts may have changed.
    onNodeListContextUpdate();
}

void TransferNodeMgr::onTimer()
{
    if (m_contextInited)
        startDetached(sendSyncReq(false)); // rounds may overlap; the 5000 ms rule spaces them per peer
}
