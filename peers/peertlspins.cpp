/*
 * Learns which certificate each peer offers, pins it, and redirects requests to the peer's TLS
 * port. learnAll starts one learn per new peer and address; learn checks the answer and settles
 * the peer's state, through pin when it accepts the offer. route then looks up a request's address
 * in m_byAddress and takes the identity from m_pins or m_refused. Each id in m_byAddress must
 * therefore be in one of those two maps. Only m_pins is saved, and the constructor rebuilds the
 * address index and the states from it.
 */
#include "peers/peertlspins.h"

#include "core/jsonutils.h"
#include "core/logutils.h"
#include "core/sharepreferenceutils.h"
#include "peers/httpcalls.h"
#include "peers/httpclients.h"
#include "server/nodepwdmgr.h"
#include "server/noderoutepaths.h"
#include "server/responsewrap.h"

#include <QPointer>
#include <QRegularExpression>

namespace {
constexpr QLatin1String kHttp("http://");
// Keys of a stored pin, apart from the NodeWire keys of a peer's answer. Renaming one would make
// pins already in the settings unreadable.
constexpr const char* kSha256 = "sha256";
constexpr const char* kAddress = "address";
constexpr const char* kTlsPort = "tlsPort";
constexpr const char* kChangedTo = "changedTo";

// "IPv4:port" of an "http://IPv4:port" node address.
QString plainAddress(const QString& nodeAddress)
{
    return nodeAddress.startsWith(kHttp) ? nodeAddress.mid(kHttp.size()) : QString();
}

// A peer's answer after its form was checked; whether the proof holds is for learn to decide.
struct OfferedIdentity
{
    quint16 port = 0;
    QString sha256;
    QString proof;
};

// Gives nothing unless the port is 1 to 65535 and the hash is lower-case hex: port 0 or 70000 is
// refused, and so is a negative number, which is not unsigned in JSON. A missing proof is let
// through as "", but one of another type is not.
std::optional<OfferedIdentity> readOffer(const nlohmann::ordered_json& data)
{
    static const QRegularExpression kHex64(QStringLiteral("^[0-9a-f]{64}$"));
    if (!data.is_object())
        return std::nullopt;
    const auto port = data.find(NodeWire::kTlsInfoPort);
    const auto sha256 = data.find(NodeWire::kTlsInfoSha256);
    const auto proof = data.find(NodeWire::kTlsInfoProof);
    if (port == data.end() || !port->is_number_unsigned() || port->get<quint64>() == 0
        || port->get<quint64>() > 65535 || sha256 == data.end() || !sha256->is_string()
        || (proof != data.end() && !proof->is_string()))
        return std::nullopt;
    OfferedIdentity offer { quint16(port->get<quint64>()), QString::fromStdString(sha256->get<std::string>()),
        proof == data.end() ? QString() : QString::fromStdString(proof->get<std::string>()) };
    if (!kHex64.match(offer.sha256).hasMatch())
        return std::nullopt;
    return offer;
}
}

PeerTlsPins::PeerTlsPins(SharePreferenceUtils& prefs, NodeCallContext ctx, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_ctx(ctx)
{
    const QString text = m_prefs.getString(SettingsKeys::kPeerTlsPins);
    const auto json = text.isEmpty() ? nlohmann::ordered_json() : JsonUtils::parse(text.toStdString());
    if (!json.is_object())
        return;
    for (const auto& item : json.items()) {
        // Named, not bound: clang cannot capture a structured binding.
        const std::string& uuid = item.key();
        const auto& entry = item.value();
        if (!entry.is_object())
            continue;
        // A missing or mistyped member reads as "", so older or damaged entries are judged by the
        // checks below.
        const auto text = [&entry](const char* key) {
            const auto it = entry.find(key);
            return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                        : QString();
        };
        const auto port = entry.find(kTlsPort);
        Identity identity { text(kSha256), text(kAddress),
            quint16(port != entry.end() && port->is_number_unsigned() ? port->get<quint64>() : 0),
            text(kChangedTo) };
        // Without a hash there is nothing to hold the peer to, so the entry is dropped.
        if (identity.sha256.isEmpty())
            continue;
        const QString nodeUuid = QString::fromStdString(uuid);
        m_byAddress.insert(identity.address, nodeUuid);
        // A stored changedTo brings the peer back as Changed, so a restart does not lift the
        // refusal.
        m_states.insert(nodeUuid, identity.changedTo.isEmpty() ? State::Encrypted : State::Changed);
        m_pins.insert(nodeUuid, std::move(identity));
    }
}

void PeerTlsPins::route(HttpClientRequest& request) const
{
    if (!request.url.startsWith(kHttp))
        return;
    const qsizetype pathAt = request.url.indexOf(QLatin1Char('/'), kHttp.size());
    const QString address = request.url.mid(kHttp.size(), pathAt < 0 ? -1 : pathAt - kHttp.size());
    const QString path = pathAt < 0 ? QString() : request.url.mid(pathAt);
    // The identity is asked on the plain port: what it names is checked
    // against the pin and the password, not trusted for coming over TLS.
    if (path == QLatin1String(NodeWire::kTlsInfoPath))
        return;
    const auto found = m_byAddress.constFind(address);
    if (found == m_byAddress.cend())
        return;
    const auto pin = m_pins.constFind(*found);
    const auto refused = m_refused.constFind(*found);
    // A pin goes before a refusal. The refused entry is read without a check, which relies on
    // every indexed id being in one of the two maps.
    const Identity& identity = pin != m_pins.cend() ? *pin : *refused;
    const QString host = address.section(QLatin1Char(':'), 0, 0);
    // The path goes in last, so that percent escapes in it are not taken for placeholders by a
    // later arg.
    request.url = QStringLiteral("https://%1:%2%3").arg(host).arg(identity.tlsPort).arg(path);
    // A refused peer keeps an empty pin, which no certificate meets.
    request.pinnedCertificate = identity.sha256.toLatin1();
}

void PeerTlsPins::learnAll(const QList<TransferNode>& peers)
{
    for (const TransferNode& peer : peers) {
        const QString address = plainAddress(peer.nodeAddress);
        if (!peer.isValid() || address.isEmpty()
            || m_asked.contains(peer.nodeUuid + QLatin1Char('@') + address))
            continue;
        // A pinned peer at a new address is held to its pin there at once,
        // before its answer is in: nothing goes to it in clear meanwhile.
        if (m_pins.contains(peer.nodeUuid))
            m_byAddress.insert(address, peer.nodeUuid);
        learn(peer); // not awaited: the answer arrives as changed()
    }
}

// The peer is taken by value, since learnAll does not wait and its list may be gone when the
// answer arrives.
QCoro::Task<PeerTlsPins::State> PeerTlsPins::learn(TransferNode peer)
{
    const QString address = plainAddress(peer.nodeAddress);
    const QString asked = peer.nodeUuid + QLatin1Char('@') + address;
    // Marked before the request is sent. The task runs up to its first wait at once, so a peer
    // listed twice is asked only once.
    m_asked.insert(asked);
    // This object or the clients may be destroyed during the wait. Both are checked before any
    // member is touched again.
    QPointer<PeerTlsPins> self(this);
    const std::weak_ptr<const void> clientsLife = m_ctx.clients.lifeToken();
    const HttpOutcome outcome = co_await m_ctx.clients.client2000().send(
        HttpHelper::bounded(HttpClientRequest::get(peer.nodeAddress + QLatin1String(NodeWire::kTlsInfoPath)),
            NodeCall::getTlsInfo));
    if (!self || clientsLife.expired())
        co_return State::Unknown;
    const QString nodeUuid = peer.nodeUuid;
    const EnvelopeAnswer answer = EnvelopeAnswer::read(outcome);
    if (answer.kind == EnvelopeAnswer::Kind::TransportFailure && answer.error.isNoAnswer()) {
        // Asked again when the list next changes.
        m_asked.remove(asked);
        co_return state(nodeUuid);
    }
    // Any answer other than a successful one with a well-formed offer counts as no offer.
    const std::optional<OfferedIdentity> offer
        = answer.kind == EnvelopeAnswer::Kind::Envelope && answer.code == ResponseWrap::kSuccessCode
        ? readOffer(answer.data)
        : std::nullopt;
    if (!offer) {
        // An older node, or one that stopped offering TLS: a pinned peer
        // stays held to its pin.
        if (!m_pins.contains(nodeUuid))
            setState(nodeUuid, State::Clear);
        co_return state(nodeUuid);
    }
    const QString password = m_ctx.pwdMgr.getNodePwd(nodeUuid);
    // With no known password the proof is not looked at and the offer is taken as it is.
    if (!password.isEmpty() && offer->proof != NodePwdMgr::tlsProof(password, offer->sha256, nodeUuid)) {
        LogUtils::e(QStringLiteral("tls: %1 at %2 names a certificate its password does not prove")
                        .arg(nodeUuid, address));
        // A peer already pinned keeps its pin and state. Otherwise the peer gets an identity with
        // an empty hash, and the certificate it offered is kept in changedTo.
        if (!m_pins.contains(nodeUuid)) {
            m_refused.insert(nodeUuid, Identity { QString(), address, offer->port, offer->sha256 });
            m_byAddress.insert(address, nodeUuid);
            setState(nodeUuid, State::Refused);
        }
        co_return state(nodeUuid);
    }
    // The first offer becomes the pin; later ones never replace it here. With "aa" pinned, an
    // offer of "bb" keeps sha256 "aa" and sets changedTo to "bb", while an offer of "aa" clears
    // changedTo. Address and port follow the latest answer either way.
    Identity identity = m_pins.value(nodeUuid, Identity { offer->sha256 });
    identity.address = address;
    identity.tlsPort = offer->port;
    identity.changedTo = identity.sha256 == offer->sha256 ? QString() : offer->sha256;
    if (!identity.changedTo.isEmpty())
        LogUtils::e(QStringLiteral("tls: %1 at %2 now names certificate %3 instead of the pinned %4")
                        .arg(nodeUuid, address, identity.changedTo, identity.sha256));
    // An accepted offer ends an earlier refusal, and pin puts the id into m_pins right after.
    m_refused.remove(nodeUuid);
    pin(nodeUuid, std::move(identity));
    co_return state(nodeUuid);
}

QString PeerTlsPins::nodeAt(const QString& nodeAddress) const
{
    return m_byAddress.value(plainAddress(nodeAddress));
}

PeerTlsPins::State PeerTlsPins::state(const QString& nodeUuid) const
{
    return m_states.value(nodeUuid, State::Unknown);
}

std::optional<PeerTlsPins::Identity> PeerTlsPins::identity(const QString& nodeUuid) const
{
    const auto found = m_pins.constFind(nodeUuid);
    if (found != m_pins.cend())
        return *found;
    const auto refused = m_refused.constFind(nodeUuid);
    return refused != m_refused.cend() ? std::optional<Identity>(*refused) : std::nullopt;
}

// Turns sha256 "aa" with changedTo "bb" into sha256 "bb" with none, which pin files as Encrypted.
// False for a peer without a pin, so a refused one cannot be accepted this way, and false when no
// change is pending.
bool PeerTlsPins::acceptChanged(const QString& nodeUuid)
{
    const auto found = m_pins.constFind(nodeUuid);
    if (found == m_pins.cend() || found->changedTo.isEmpty())
        return false;
    Identity identity = *found;
    identity.sha256 = std::exchange(identity.changedTo, QString());
    pin(nodeUuid, std::move(identity));
    return true;
}

void PeerTlsPins::pin(const QString& nodeUuid, Identity identity)
{
    const auto old = m_pins.constFind(nodeUuid);
    // The old address is freed only while it still leads to this node; another node may have taken
    // it over since.
    if (old != m_pins.cend() && old->address != identity.address
        && m_byAddress.value(old->address) == nodeUuid)
        m_byAddress.remove(old->address);
    m_byAddress.insert(identity.address, nodeUuid);
    // Worked out before the identity is moved into the map.
    const State state = identity.changedTo.isEmpty() ? State::Encrypted : State::Changed;
    m_pins.insert(nodeUuid, std::move(identity));
    // A failed save is only logged: the pin still holds for this run.
    if (!save())
        LogUtils::e(QStringLiteral("tls: the pinned certificates could not be saved"));
    // Comes last, so that whoever hears changed() finds the maps already updated.
    setState(nodeUuid, state);
}

// Emits even when the state stays the same, since the address or certificate behind it may have
// changed.
void PeerTlsPins::setState(const QString& nodeUuid, State state)
{
    m_states.insert(nodeUuid, state);
    Q_EMIT changed(nodeUuid);
}

// Writes all pins anew; refused peers are left out and are judged again in the next run.
bool PeerTlsPins::save() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (auto it = m_pins.cbegin(); it != m_pins.cend(); ++it) {
        nlohmann::ordered_json entry { { kSha256, it->sha256.toStdString() },
            { kAddress, it->address.toStdString() }, { kTlsPort, it->tlsPort } };
        if (!it->changedTo.isEmpty())
            entry[kChangedTo] = it->changedTo.toStdString();
        json[it.key().toStdString()] = std::move(entry);
    }
    return m_prefs.setString(SettingsKeys::kPeerTlsPins, QString::fromStdString(json.dump()));
}
