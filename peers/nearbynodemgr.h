#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class Clock;
class QUdpSocket;
class SharePreferenceUtils;
class TransferNodeMgr;
struct TransferNode;

// The datagrams nodes on one local network send each other so that a new
// device sees the others without typing anything. Each is one small JSON
// object; it carries what the connect dialog needs and never a password or
// token.
namespace NearbyWire {
// Administratively scoped (stays inside the site), sent with a TTL of 1.
inline const QHostAddress kGroup { QStringLiteral("239.255.51.31") };
inline constexpr quint16 kPort = 51031;
inline constexpr int kVersion = 1;
// Larger datagrams are dropped unread: a record fits in a few hundred bytes.
inline constexpr qsizetype kMaxDatagram = 1024;

inline constexpr char kTypeKey[] = "type";
inline constexpr char kVersionKey[] = "v";
inline constexpr char kUuidKey[] = "nodeUuid";
inline constexpr char kNameKey[] = "nodeName";
inline constexpr char kPlatKey[] = "nodePlat";
inline constexpr char kIpKey[] = "ip";
inline constexpr char kPortKey[] = "port";
inline constexpr char kAnnounce[] = "announce";
// An announcement that also asks every node that hears it to announce
// itself now.
inline constexpr char kQuery[] = "query";
}

// A node heard on the local network.
struct NearbyNode
{
    QString nodeUuid;
    QString nodeName;
    QString nodePlat;
    QString ip;
    quint16 port = 0;
    qint64 lastSeenMs = 0;

    // The base URL the connect flow takes.
    QString url() const;
};

// Announces this node on the local network and keeps the list of nodes
// heard there. Announces when bound to the server's address (with a query,
// so the others answer within a second), then every announceIntervalMs;
// an entry that is not heard for expiryMs goes. With announcing off it
// sends nothing at all, neither announcements nor answers, but still
// listens, so the list of others stays useful. Views watch nearbyChanged.
class NearbyNodeMgr : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QHostAddress group = NearbyWire::kGroup;
        quint16 port = NearbyWire::kPort;
        int announceIntervalMs = 30'000;
        int expiryMs = 90'000;
        // A flood of made-up nodes costs at most this many entries.
        int maxEntries = 64;
        // Answers to queries are at most this often; queries in between
        // share one answer.
        int minAnswerGapMs = 1000;
    };
    using SelfNode = std::function<std::shared_ptr<TransferNode>()>;

    NearbyNodeMgr(const Clock& clock, SharePreferenceUtils& prefs, SelfNode selfNode, Options options,
        QObject* parent = nullptr);
    NearbyNodeMgr(
        const Clock& clock, SharePreferenceUtils& prefs, SelfNode selfNode, QObject* parent = nullptr);
    ~NearbyNodeMgr() override;

    // Binds to the address of the own node's record (its server's address)
    // and announces; again after every move of the server. False when the
    // sockets cannot be set up (the list then stays empty).
    bool start();
    // Stops sending and listening; the list is emptied.
    void stop();
    bool isRunning() const { return m_recv != nullptr; }

    bool announceEnabled() const { return m_announceEnabled; }
    // Kept in the settings store.
    void setAnnounceEnabled(bool enabled);

    const QList<NearbyNode>& nodes() const { return m_nodes; }
    // The nearby nodes that are not in the node list yet.
    QList<NearbyNode> notConnected(const TransferNodeMgr& nodeMgr) const;

    // Reads one received datagram; false when it was dropped. The socket
    // calls it, and tests hand it crafted datagrams.
    bool onDatagram(const QByteArray& data, const QHostAddress& sender);
    // The datagram that announces node (type kAnnounce or kQuery).
    static QByteArray datagram(const char* type, const NearbyNode& node);

Q_SIGNALS:
    void nearbyChanged();

private:
    void readPending();
    void send(const char* type);
    void answerQuery();
    void prune();
    void applyAnnouncing();

    const Clock& m_clock;
    SharePreferenceUtils& m_prefs;
    SelfNode m_selfNode;
    Options m_options;
    bool m_announceEnabled = true;
    QHostAddress m_ownIp;
    quint16 m_ownPort = 0;
    QUdpSocket* m_recv = nullptr;
    QUdpSocket* m_send = nullptr;
    QList<NearbyNode> m_nodes;
    QTimer m_announceTimer;
    QTimer m_answerTimer;
    QTimer m_pruneTimer;
    qint64 m_lastAnswerMs = 0;
};
