#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <optional>

// A node heard on the local network.
struct NearbyNode
{
    QString nodeUuid;
    QString nodeName;
    QString nodePlat;
    QString ip;
    quint16 port = 0;
    qint64 lastSeenMs = 0;
    // Its TLS certificate's SHA-256 (lower-case hex); "" when it announces
    // none.
    QString tlsSha256 = {};
    // Another address announced this id first and still does: this entry
    // may be someone speaking for the device, so it is shown apart and
    // marked rather than taking the device's place.
    bool unverified = false;

    // The base URL the connect flow takes.
    QString url() const;
};

// A datagram as read off the network: the node it announces, and whether
// it also asks every node that hears it to announce itself now.
struct NearbyDatagram
{
    bool query = false;
    NearbyNode node;
};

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
// Room for the longest name a device may have, and more.
inline constexpr qsizetype kMaxFieldLength = 256;

inline constexpr char kTypeKey[] = "type";
inline constexpr char kVersionKey[] = "v";
inline constexpr char kUuidKey[] = "nodeUuid";
inline constexpr char kNameKey[] = "nodeName";
inline constexpr char kPlatKey[] = "nodePlat";
inline constexpr char kIpKey[] = "ip";
inline constexpr char kPortKey[] = "port";
// Optional: nodes without TLS, and older ones, leave it out.
inline constexpr char kTlsSha256Key[] = "tlsSha256";
inline constexpr char kAnnounce[] = "announce";
// An announcement that also asks every node that hears it to announce
// itself now.
inline constexpr char kQuery[] = "query";

// The datagram that announces node (type kAnnounce or kQuery).
QByteArray write(const char* type, const NearbyNode& node);
// The record in a datagram, or nothing when it is not one. What cannot be
// a record (too long, not an object, a key missing) goes before any JSON
// work, so junk costs a scan at most. Who sent it is the caller's to
// check; ip is the text as announced.
std::optional<NearbyDatagram> read(const QByteArray& data);
}
