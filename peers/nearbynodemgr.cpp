#include "peers/nearbynodemgr.h"

#include "core/logutils.h"
#include "core/sharepreferenceutils.h"
#include "peers/transfernodemgr.h"
#include "platform/clock.h"
#include "server/transfernode.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {
// Room for the longest name a device may have, and more.
constexpr qsizetype kMaxFieldLength = 256;
// One event may not keep the loop busy for ever under a flood; what is
// left waits for the next turn.
constexpr int kMaxDatagramsPerTurn = 256;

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

bool readString(const nlohmann::json& object, const char* key, QString* out)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return false;
    const std::string& text = it->get_ref<const std::string&>();
    *out = QString::fromStdString(text);
    return out->size() <= kMaxFieldLength;
}
}

QString NearbyNode::url() const
{
    return QStringLiteral("http://%1:%2").arg(ip).arg(port);
}

NearbyNodeMgr::NearbyNodeMgr(
    const Clock& clock, SharePreferenceUtils& prefs, SelfNode selfNode, Options options, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_prefs(prefs)
    , m_selfNode(std::move(selfNode))
    , m_options(std::move(options))
    , m_announceEnabled(prefs.getBool(SettingsKeys::kAnnounceNearby, true))
{
    m_announceTimer.setInterval(m_options.announceIntervalMs);
    connect(&m_announceTimer, &QTimer::timeout, this, [this] { send(NearbyWire::kAnnounce); });
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, &NearbyNodeMgr::answerQuery);
    // Often enough that an entry goes within a quarter of its time-out.
    m_pruneTimer.setInterval(std::clamp(m_options.expiryMs / 4, 50, 5000));
    connect(&m_pruneTimer, &QTimer::timeout, this, &NearbyNodeMgr::prune);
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
    for (int i = 0; i < kMaxDatagramsPerTurn && m_recv && m_recv->hasPendingDatagrams(); ++i) {
        // One byte more than allowed tells an oversized datagram from one
        // of exactly the limit.
        const QNetworkDatagram datagram = m_recv->receiveDatagram(NearbyWire::kMaxDatagram + 1);
        onDatagram(datagram.data(), datagram.senderAddress());
    }
    if (m_recv && m_recv->hasPendingDatagrams())
        QMetaObject::invokeMethod(this, &NearbyNodeMgr::readPending, Qt::QueuedConnection);
}

bool NearbyNodeMgr::onDatagram(const QByteArray& data, const QHostAddress& sender)
{
    if (data.size() > NearbyWire::kMaxDatagram)
        return false;
    const nlohmann::json json = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (!json.is_object())
        return false;
    const auto version = json.find(NearbyWire::kVersionKey);
    const auto port = json.find(NearbyWire::kPortKey);
    // Later versions may add keys; they keep these.
    if (version == json.end() || !version->is_number_integer() || version->get<int>() < NearbyWire::kVersion)
        return false;
    if (port == json.end() || !port->is_number_unsigned() || port->get<quint64>() == 0
        || port->get<quint64>() > 65535)
        return false;
    QString type;
    NearbyNode node;
    if (!readString(json, NearbyWire::kTypeKey, &type)
        || !readString(json, NearbyWire::kUuidKey, &node.nodeUuid)
        || !readString(json, NearbyWire::kNameKey, &node.nodeName)
        || !readString(json, NearbyWire::kPlatKey, &node.nodePlat)
        || !readString(json, NearbyWire::kIpKey, &node.ip))
        return false;
    if (type != QLatin1String(NearbyWire::kAnnounce) && type != QLatin1String(NearbyWire::kQuery))
        return false;
    if (node.nodeUuid.isEmpty() || node.nodeUuid == m_selfNode()->nodeUuid)
        return false;
    // Only the sender's own address may be announced: nobody can send
    // users to a third machine.
    const QHostAddress claimed(node.ip);
    bool ok = false;
    const quint32 senderIp = sender.toIPv4Address(&ok);
    if (claimed.protocol() != QAbstractSocket::IPv4Protocol || !ok || claimed.toIPv4Address() != senderIp)
        return false;
    node.ip = claimed.toString();
    node.port = static_cast<quint16>(port->get<quint64>());
    node.lastSeenMs = m_clock.nowMs();

    if (type == QLatin1String(NearbyWire::kQuery))
        answerQuery();

    auto same = std::find_if(
        m_nodes.begin(), m_nodes.end(), [&node](const NearbyNode& n) { return n.nodeUuid == node.nodeUuid; });
    if (same == m_nodes.end()) {
        // A node that came back under a new id replaces its old entry.
        same = std::find_if(m_nodes.begin(), m_nodes.end(),
            [&node](const NearbyNode& n) { return n.ip == node.ip && n.port == node.port; });
    }
    if (same != m_nodes.end()) {
        const bool changed = same->nodeUuid != node.nodeUuid || same->nodeName != node.nodeName
            || same->nodePlat != node.nodePlat || same->ip != node.ip || same->port != node.port;
        *same = node;
        if (changed)
            Q_EMIT nearbyChanged();
        return true;
    }
    if (m_nodes.size() >= m_options.maxEntries)
        return false;
    m_nodes.append(node);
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
    own.nodeUuid = self->nodeUuid.left(kMaxFieldLength);
    own.nodeName = self->nodeName.left(kMaxFieldLength);
    own.nodePlat = self->nodePlat.left(kMaxFieldLength);
    own.ip = m_ownIp.toString();
    own.port = m_ownPort;
    const QByteArray data = datagram(type, own);
    if (data.size() > NearbyWire::kMaxDatagram) {
        LogUtils::e(QStringLiteral("nearby: own record too long to announce"));
        return;
    }
    if (m_send->writeDatagram(data, m_options.group, m_options.port) < 0)
        LogUtils::d(QStringLiteral("nearby: cannot send: ") + m_send->errorString());
}

QByteArray NearbyNodeMgr::datagram(const char* type, const NearbyNode& node)
{
    nlohmann::ordered_json json;
    json[NearbyWire::kTypeKey] = type;
    json[NearbyWire::kVersionKey] = NearbyWire::kVersion;
    json[NearbyWire::kUuidKey] = node.nodeUuid.toStdString();
    json[NearbyWire::kNameKey] = node.nodeName.toStdString();
    json[NearbyWire::kPlatKey] = node.nodePlat.toStdString();
    json[NearbyWire::kIpKey] = node.ip.toStdString();
    json[NearbyWire::kPortKey] = node.port;
    return QByteArray::fromStdString(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void NearbyNodeMgr::prune()
{
    const qint64 now = m_clock.nowMs();
    const auto gone = std::remove_if(m_nodes.begin(), m_nodes.end(),
        [this, now](const NearbyNode& node) { return now - node.lastSeenMs > m_options.expiryMs; });
    if (gone == m_nodes.end())
        return;
    m_nodes.erase(gone, m_nodes.end());
    Q_EMIT nearbyChanged();
}
