#include "peers/nearbynodemgr.h"

#include "core/logutils.h"
#include "core/sharepreferenceutils.h"
#include "peers/transfernodemgr.h"
#include "platform/clock.h"
#include "server/transfernode.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <QUrl>

#include <algorithm>

namespace {
// Reading stops for a turn of the loop after this long, so that a flood
// faster than it can be read does not stall the rest of the program; it
// goes on at the next turn.
constexpr int kMaxReadingMs = 20;

// The interface that carries the address; for an address of the loopback
// net that no interface lists (127.0.0.x of a test node), loopback.
QNetworkInterface interfaceOf(const QHostAddress& ip)
{
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : all) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip() == ip)
                return iface;
        }
    }
    if (ip.isLoopback()) {
        for (const QNetworkInterface& iface : all) {
            if (iface.flags() & QNetworkInterface::IsLoopBack)
                return iface;
        }
    }
    return {};
}

}

NearbyNodeMgr::NearbyNodeMgr(
    const Clock& clock, SharePreferenceUtils& prefs, SelfNode selfNode, Options options, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_prefs(prefs)
    , m_selfNode(std::move(selfNode))
    , m_options(std::move(options))
    , m_announceEnabled(prefs.getBool(SettingsKeys::kAnnounceNearby, true))
    , m_senders(clock, m_options.perSender)
{
    m_announceTimer.setInterval(m_options.announceIntervalMs);
    connect(&m_announceTimer, &QTimer::timeout, this, [this] { send(NearbyWire::kAnnounce); });
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, &NearbyNodeMgr::answerQuery);
    // Often enough that an entry goes within a quarter of its time-out.
    m_pruneTimer.setInterval(std::clamp(m_options.expiryMs / 4, 50, 5000));
    connect(&m_pruneTimer, &QTimer::timeout, this, [this] {
        // Also a safety net for the socket: whatever kept its signal from
        // coming, the queue is read again at least this often.
        readPending();
        prune();
    });
}

NearbyNodeMgr::NearbyNodeMgr(
    const Clock& clock, SharePreferenceUtils& prefs, SelfNode selfNode, QObject* parent)
    : NearbyNodeMgr(clock, prefs, std::move(selfNode), Options {}, parent)
{
}

NearbyNodeMgr::~NearbyNodeMgr() = default;

bool NearbyNodeMgr::start()
{
    stop();
    const QUrl own(m_selfNode()->nodeAddress);
    m_ownIp = QHostAddress(own.host());
    m_ownPort = static_cast<quint16>(own.port(0));
    if (m_ownIp.protocol() != QAbstractSocket::IPv4Protocol || m_ownPort == 0)
        return false;
    const QNetworkInterface iface = interfaceOf(m_ownIp);

    auto recv = std::make_unique<QUdpSocket>(this);
    // Every node on this machine listens on the one port.
    if (!recv->bind(
            QHostAddress::AnyIPv4, m_options.port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        LogUtils::e(QStringLiteral("nearby: cannot listen: ") + recv->errorString());
        return false;
    }
    const bool joined = iface.isValid() ? recv->joinMulticastGroup(m_options.group, iface)
                                        : recv->joinMulticastGroup(m_options.group);
    if (!joined) {
        LogUtils::e(QStringLiteral("nearby: cannot join the group: ") + recv->errorString());
        return false;
    }
    // Bound to the server's address, so that the sender address others see
    // is the one the announcement names.
    auto sender = std::make_unique<QUdpSocket>(this);
    if (!sender->bind(m_ownIp, 0)) {
        LogUtils::e(QStringLiteral("nearby: cannot bind ") + m_ownIp.toString() + QStringLiteral(": ")
            + sender->errorString());
        return false;
    }
    if (iface.isValid())
        sender->setMulticastInterface(iface);
    sender->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    sender->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);

    m_recv = recv.release();
    m_send = sender.release();
    connect(m_recv, &QUdpSocket::readyRead, this, &NearbyNodeMgr::readPending);
    m_pruneTimer.start();
    applyAnnouncing();
    // The query is this node's first announcement too.
    send(NearbyWire::kQuery);
    return true;
}

void NearbyNodeMgr::stop()
{
    m_announceTimer.stop();
    m_answerTimer.stop();
    m_pruneTimer.stop();
    delete m_recv;
    delete m_send;
    m_recv = nullptr;
    m_send = nullptr;
    if (!m_nodes.isEmpty()) {
        m_nodes.clear();
        Q_EMIT nearbyChanged();
    }
}

void NearbyNodeMgr::setAnnounceEnabled(bool enabled)
{
    m_prefs.setBool(SettingsKeys::kAnnounceNearby, enabled);
    if (enabled == m_announceEnabled)
        return;
    m_announceEnabled = enabled;
    applyAnnouncing();
    if (enabled)
        send(NearbyWire::kQuery);
}

void NearbyNodeMgr::applyAnnouncing()
{
    if (m_announceEnabled && m_send) {
        m_announceTimer.start();
    } else {
        m_announceTimer.stop();
        m_answerTimer.stop();
    }
}

QList<NearbyNode> NearbyNodeMgr::notConnected(const TransferNodeMgr& nodeMgr) const
{
    const auto& listed = nodeMgr.nodeContext().nodeList;
    QList<NearbyNode> out;
    for (const NearbyNode& node : m_nodes) {
        const bool known = std::any_of(listed.begin(), listed.end(), [&node](const auto& wrap) {
            return wrap->transferNode->nodeUuid == node.nodeUuid
                || wrap->transferNode->nodeAddress == node.url();
        });
        if (!known)
            out.append(node);
    }
    return out;
}

void NearbyNodeMgr::readPending()
{
    // Until the socket would block, and at least once a call: Qt signals
    // again only after a read, and under a flood its signal can come when
    // a look at the queue finds nothing; a handler that then read nothing
    // left the node deaf for good.
    QElapsedTimer reading;
    reading.start();
    while (m_recv) {
        // One byte more than allowed tells an oversized datagram from one
        // of exactly the limit.
        const QNetworkDatagram datagram = m_recv->receiveDatagram(NearbyWire::kMaxDatagram + 1);
        if (!datagram.isValid())
            return;
        onDatagram(datagram.data(), datagram.senderAddress());
        if (reading.elapsed() >= kMaxReadingMs) {
            QTimer::singleShot(0, this, &NearbyNodeMgr::readPending);
            return;
        }
    }
}

bool NearbyNodeMgr::onDatagram(const QByteArray& data, const QHostAddress& sender)
{
    bool ok = false;
    const quint32 senderIp = sender.toIPv4Address(&ok);
    // A sender past its share is not even looked at.
    if (!ok || !m_senders.allow(senderIp))
        return false;
    std::optional<NearbyDatagram> read = NearbyWire::read(data);
    if (!read || read->node.nodeUuid == m_selfNode()->nodeUuid)
        return false;
    NearbyNode& node = read->node;
    // Only the sender's own address may be announced: nobody can send
    // users to a third machine.
    const QHostAddress claimed(node.ip);
    if (claimed.protocol() != QAbstractSocket::IPv4Protocol || claimed.toIPv4Address() != senderIp)
        return false;
    node.ip = claimed.toString();
    node.lastSeenMs = m_clock.nowMs();

    if (read->query)
        answerQuery();
    // A first claim past its time must not hold its id until the next
    // round of the timer.
    prune();
    return remember(std::move(node));
}

bool NearbyNodeMgr::remember(NearbyNode node)
{
    auto same = std::find_if(m_nodes.begin(), m_nodes.end(),
        [&node](const NearbyNode& n) { return n.nodeUuid == node.nodeUuid && n.ip == node.ip; });
    if (same == m_nodes.end()) {
        // A node that came back under a new id replaces its old entry.
        same = std::find_if(m_nodes.begin(), m_nodes.end(),
            [&node](const NearbyNode& n) { return n.ip == node.ip && n.port == node.port; });
    }
    const bool claimedElsewhere = std::any_of(m_nodes.begin(), m_nodes.end(),
        [&node](const NearbyNode& n) { return n.nodeUuid == node.nodeUuid && n.ip != node.ip; });
    if (same != m_nodes.end()) {
        const bool newId = same->nodeUuid != node.nodeUuid;
        node.unverified = newId ? claimedElsewhere : same->unverified;
        const bool changed = newId || same->nodeName != node.nodeName || same->nodePlat != node.nodePlat
            || same->port != node.port || same->unverified != node.unverified;
        *same = std::move(node);
        // The id this address gave up may now belong to another entry.
        if (newId)
            settleClaims();
        if (changed)
            Q_EMIT nearbyChanged();
        return true;
    }
    if (m_nodes.size() >= m_options.maxEntries)
        return false;
    node.unverified = claimedElsewhere;
    m_nodes.append(std::move(node));
    Q_EMIT nearbyChanged();
    return true;
}

void NearbyNodeMgr::answerQuery()
{
    if (!m_announceEnabled || !m_send)
        return;
    const qint64 now = m_clock.nowMs();
    const qint64 wait = m_lastAnswerMs + m_options.minAnswerGapMs - now;
    if (wait > 0 && now >= m_lastAnswerMs) {
        // One answer for every query of the gap.
        if (!m_answerTimer.isActive())
            m_answerTimer.start(static_cast<int>(wait));
        return;
    }
    m_lastAnswerMs = now;
    send(NearbyWire::kAnnounce);
}

void NearbyNodeMgr::send(const char* type)
{
    if (!m_announceEnabled || !m_send)
        return;
    const std::shared_ptr<TransferNode> self = m_selfNode();
    NearbyNode own;
    own.nodeUuid = self->nodeUuid.left(NearbyWire::kMaxFieldLength);
    own.nodeName = self->nodeName.left(NearbyWire::kMaxFieldLength);
    own.nodePlat = self->nodePlat.left(NearbyWire::kMaxFieldLength);
    own.ip = m_ownIp.toString();
    own.port = m_ownPort;
    own.tlsSha256 = m_tlsSha256;
    const QByteArray data = NearbyWire::write(type, own);
    if (data.size() > NearbyWire::kMaxDatagram) {
        LogUtils::e(QStringLiteral("nearby: own record too long to announce"));
        return;
    }
    if (m_send->writeDatagram(data, m_options.group, m_options.port) < 0)
        LogUtils::d(QStringLiteral("nearby: cannot send: ") + m_send->errorString());
}

void NearbyNodeMgr::prune()
{
    const qint64 now = m_clock.nowMs();
    const auto gone = std::remove_if(m_nodes.begin(), m_nodes.end(),
        [this, now](const NearbyNode& node) { return now - node.lastSeenMs > m_options.expiryMs; });
    if (gone == m_nodes.end())
        return;
    m_nodes.erase(gone, m_nodes.end());
    settleClaims();
    Q_EMIT nearbyChanged();
}

void NearbyNodeMgr::settleClaims()
{
    // An id whose first address has gone passes to the earliest heard of
    // the others.
    for (NearbyNode& node : m_nodes) {
        if (!node.unverified)
            continue;
        const bool held = std::any_of(m_nodes.begin(), m_nodes.end(),
            [&node](const NearbyNode& n) { return !n.unverified && n.nodeUuid == node.nodeUuid; });
        if (!held)
            node.unverified = false;
    }
}
