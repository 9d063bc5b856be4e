#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class TransferNodeMgr;

// What the connect dialog does with the text a user typed, without the
// dialogs: the UI and headless "--connect" both drive it.
namespace ConnectFlow {

struct Target
{
    enum class Kind { Url, Ip, Self, Invalid };
    Kind kind = Kind::Invalid;
    QString value;   // the URL or the IPv4 address
    QString message; // what to show for Self and Invalid
};

struct Outcome
{
    // Unreachable: nothing answered at the address (refused, no route, no
    // connection in time); Failed: anything else that went wrong.
    enum class Kind { Connected, NeedsPassword, Unreachable, Failed };
    Kind kind = Kind::Failed;
    QString url;     // the node's base URL, for the password prompt
    QString message; // the toast text
    QString failure; // the failure's own message, without the network hint
    QString address; // Unreachable: "HOST:PORT" tried, or the IPv4 address of a port search
};

// The URL rule of the dialog: scheme http/https/ftp optional, host an IPv4
// or IPv6 address, "localhost" or a domain, optional port, path, query.
bool isValidUrl(const QString& text);
// ownIp: this node's server address ("127.0.0.1" while none runs). An
// address typed without a port is tried on the node's own ports.
Target parseTarget(const QString& typed, const QString& ownIp);
// Tries the five first server ports; stops at the first success or at a
// node that wants a password. Unreachable only when no port was.
QCoro::Task<Outcome> startConnectWithIP(TransferNodeMgr& mgr, QString ip);
QCoro::Task<Outcome> startConnect(TransferNodeMgr& mgr, QString url, QString peerPwd);
// "" when acceptable, else the message to show ("密码太长").
QString checkPassword(const QString& password);

inline constexpr int kFirstPort = 51016;
inline constexpr int kPortsTried = 5;
inline constexpr qsizetype kMaxPasswordLength = 30;
}
