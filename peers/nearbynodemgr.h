#pragma once

#include "peers/nearbywire.h"
#include "peers/senderratelimit.h"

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

// Announces this node on the local network and keeps the list of nodes
// heard there. Announces when bound to the server's address (with a query,
// so the others answer within a second), then every announceIntervalMs;
// an entry that is not heard for expiryMs goes. An id keeps the address it
// was first heard from while that address keeps announcing; the same id
// from another address is a separate entry marked unverified, which takes
// over only once the first has gone. With announcing off it sends nothing
// at all, neither announcements nor answers, but still listens, so the
// list of others stays useful. Views watch nearbyChanged.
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
        // Per sender address, counting every datagram, junk or not: a node
        // sends a few a minute, an answer a second at most.
        SenderRateLimit::Options perSender;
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

    // The own certificate's fingerprint, announced from the next datagram on.
    void setTlsSha256(QString sha256) { m_tlsSha256 = std::move(sha256); }

    bool announceEnabled() const { return m_announceEnabled; }
    // Kept in the settings store.
    void setAnnounceEnabled(bool enabled);

    const QList<NearbyNode>& nodes() const { return m_nodes; }
    // The nearby nodes that are not in the node list yet.
    QList<NearbyNode> notConnected(const TransferNodeMgr& nodeMgr) const;

    // Reads one received datagram; false when it was dropped. The socket
    // calls it, and tests hand it crafted datagrams.
    bool onDatagram(const QByteArray& data, const QHostAddress& sender);

Q_SIGNALS:
    void nearbyChanged();

private:
    void readPending();
    bool remember(NearbyNode node);
    void send(const char* type);
    void answerQuery();
    void prune();
    void settleClaims();
    void applyAnnouncing();

    const Clock& m_clock;
    SharePreferenceUtils& m_prefs;
    SelfNode m_selfNode;
    Options m_options;
    bool m_announceEnabled = true;
    QHostAddress m_ownIp;
    quint16 m_ownPort = 0;
    QString m_tlsSha256;
    QUdpSocket* m_recv = nullptr;
    QUdpSocket* m_send = nullptr;
    QList<NearbyNode> m_nodes;
    SenderRateLimit m_senders;
    QTimer m_announceTimer;
    QTimer m_answerTimer;
    QTimer m_pruneTimer;
    qint64 m_lastAnswerMs = 0;
};
