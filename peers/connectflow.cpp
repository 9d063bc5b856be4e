#include "peers/connectflow.h"

#include "peers/iputils.h"
#include "peers/transfernodemgr.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace ConnectFlow {
namespace {
const QString kConnected = QStringLiteral("连接成功");
const QString kSameNetworkHint = QStringLiteral(", (请确保连接的是同一网络)");
const QString kCannotConnectSelf = QStringLiteral("不能连接自己");
const QString kEnterCodeOrAddress = QStringLiteral("请输入连接码或设备地址");
const QString kPasswordTooLong = QStringLiteral("密码太长");
const QString kCannotReach = QStringLiteral("无法连接到 %1");

Outcome unreachable(QString url, QString address)
{
    const QString failure = kCannotReach.arg(address);
    return { Outcome::Kind::Unreachable, std::move(url), failure + kSameNetworkHint, failure,
        std::move(address) };
}

bool validHost(const QString& host)
{
    static const QRegularExpression ipv4(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    static const QRegularExpression label(QStringLiteral("^[a-z0-9](?:[a-z0-9-]*[a-z0-9])?$"));
    static const QRegularExpression tld(QStringLiteral("^[a-z]{2,}$"));
    if (host == QLatin1String("localhost"))
        return true;
    if (const auto m = ipv4.match(host); m.hasMatch()) {
        for (int i = 1; i <= 4; ++i) {
            if (m.captured(i).toInt() > 255)
                return false;
        }
        return true;
    }
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        QHostAddress address;
        return address.setAddress(host.mid(1, host.size() - 2))
            && address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    const QStringList labels = host.split(QLatin1Char('.'));
    if (labels.size() < 2 || !tld.match(labels.last()).hasMatch())
        return false;
    for (qsizetype i = 0; i + 1 < labels.size(); ++i) {
        if (!label.match(labels[i]).hasMatch() || labels[i].contains(QLatin1String("---")))
            return false;
    }
    return true;
}
}

bool isValidUrl(const QString& text)
{
    if (text.size() > 2083 || text.startsWith(QLatin1String("mailto:")))
        return false;
    static const QRegularExpression shape(QStringLiteral(
        "^(?:(?:https?|ftp)://)?"      // scheme
        "(?:[^\\s/?#@]+@)?"            // user part
        "(\\[[^\\]\\s]+\\]|[^\\s/?#:@]+)" // host
        "(?::(\\d+))?"                 // port
        "([/?#]\\S*)?$"));             // path, query, fragment
    const auto m = shape.match(text);
    if (!m.hasMatch() || !validHost(m.captured(1)))
        return false;
    if (m.hasCaptured(2)) {
        const int port = m.captured(2).toInt();
        if (m.captured(2).size() > 5 || port < 1 || port > 65535)
            return false;
    }
    return true;
}

Target parseTarget(const QString& typed, const QString& ownIp)
{
    if (isValidUrl(QStringLiteral("http://") + typed)) {
        // An address without a port is a node on its usual ports, never
        // a web server on port 80.
        QUrl url(QStringLiteral("http://") + typed);
        if (url.port() >= 0)
            return { Target::Kind::Url, QStringLiteral("http://") + typed, {} };
        if (QHostAddress(typed).protocol() == QAbstractSocket::IPv4Protocol) {
            if (typed == ownIp)
                return { Target::Kind::Self, {}, kCannotConnectSelf };
            return { Target::Kind::Ip, typed, {} };
        }
        url.setPort(kFirstPort);
        return { Target::Kind::Url, url.toString(), {} };
    }
    if (typed.size() < 8) {
        if (typed == IPUtils::ipStrToCode(ownIp))
            return { Target::Kind::Self, {}, kCannotConnectSelf };
        const auto ip = IPUtils::codeToIPStr(typed);
        if (ip.isSuccess())
            return { Target::Kind::Ip, *ip.data(), {} };
    }
    return { Target::Kind::Invalid, {}, kEnterCodeOrAddress };
}

QCoro::Task<Outcome> startConnectWithIP(TransferNodeMgr& mgr, QString ip)
{
    QString lastMessage;
    bool noneReached = true;
    for (int port = kFirstPort; port < kFirstPort + kPortsTried; ++port) {
        const QString url = QStringLiteral("http://%1:%2").arg(ip).arg(port);
        const auto result = co_await mgr.connectNode(url, QString());
        if (result.isSuccess())
            co_return Outcome { Outcome::Kind::Connected, url, kConnected, {}, {} };
        if (result.errorValue().code == CommonErrors::kWrongPassword)
            co_return Outcome { Outcome::Kind::NeedsPassword, url, result.errorValue().message, {}, {} };
        lastMessage = result.errorValue().message;
        noneReached = noneReached && result.errorValue().code == CommonErrors::kUnreachable;
    }
    if (noneReached)
        co_return unreachable({}, ip);
    co_return Outcome { Outcome::Kind::Failed, {}, lastMessage + kSameNetworkHint, lastMessage, {} };
}

QCoro::Task<Outcome> startConnect(TransferNodeMgr& mgr, QString url, QString peerPwd)
{
    const auto result = co_await mgr.connectNode(url, peerPwd);
    if (result.isSuccess())
        co_return Outcome { Outcome::Kind::Connected, url, kConnected, {}, {} };
    if (result.errorValue().code == CommonErrors::kWrongPassword)
        co_return Outcome { Outcome::Kind::NeedsPassword, url, result.errorValue().message, {}, {} };
    if (result.errorValue().code == CommonErrors::kUnreachable) {
        QUrl tried(url);
        tried.setUserInfo({});
        co_return unreachable(url, tried.authority());
    }
    co_return Outcome { Outcome::Kind::Failed, url, result.errorValue().message + kSameNetworkHint,
        result.errorValue().message, {} };
}

QString checkPassword(const QString& password)
{
    return password.size() > kMaxPasswordLength ? kPasswordTooLong : QString();
}
}
