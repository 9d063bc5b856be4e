/*
 * Takes a DEVICE argument apart and finds the listed node it names. DeviceLocation::parse() splits
 * off space and path by punctuation alone, without looking at any node. DeviceMatch::find() then
 * tries its rules on the node list, using addressOf() to turn an address or connection code into
 * something that atAddress() can compare with hostPort().
 */
#include "cli/devicelocation.h"

#include "peers/iputils.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <functional>

namespace {
bool isIpv4(const QString& text)
{
    static const QRegularExpression kDotted(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    // The pattern demands four groups of digits, and QHostAddress checks their range: a group of
    // 300 passes the first test and fails the second.
    return kDotted.match(text).hasMatch() && QHostAddress(text).protocol() == QAbstractSocket::IPv4Protocol;
}

bool isPort(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    // toInt() accepts a leading "+", so that is ruled out separately; 0 and 65536 are out of
    // range, and an overflow clears ok.
    return ok && port > 0 && port < 65536 && !text.startsWith(QLatin1Char('+'));
}

// "IP" or "IP:PORT" of an address argument; "" when it is none.
QString addressOf(const QString& device)
{
    if (isIpv4(device))
        return device;
    const qsizetype colon = device.indexOf(QLatin1Char(':'));
    if (colon > 0 && isIpv4(device.left(colon)) && isPort(device.mid(colon + 1)))
        return device;
    // Connection codes are short lower-case words; a name may look alike,
    // which is why names are matched first.
    static const QRegularExpression kCode(QStringLiteral("^[a-z]{1,7}$"));
    if (kCode.match(device).hasMatch()) {
        const auto ip = IPUtils::codeToIPStr(device);
        if (ip.isSuccess())
            return *ip.data();
    }
    return QString();
}

bool atAddress(const TransferNode& node, const QString& address)
{
    const QString own = hostPort(node);
    // An address without a port matches a node on whatever port it has; one with a port must match
    // in full.
    return own == address || own.section(QLatin1Char(':'), 0, 0) == address;
}
}

QString hostPort(const TransferNode& node)
{
    QString address = node.nodeAddress;
    // An address without a scheme is kept as it is.
    if (const qsizetype scheme = address.indexOf(QStringLiteral("://")); scheme >= 0)
        address = address.mid(scheme + 3);
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

DeviceLocation DeviceLocation::parse(const QString& text)
{
    DeviceLocation location;
    // "laptop:docs/a/b/" splits at the first slash into the head "laptop:docs" and, with its end
    // trimmed, the path "a/b"; the head's last colon then separates "laptop" from "docs". A colon
    // inside the path plays no part.
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    const QString head = slash < 0 ? text : text.left(slash);
    qsizetype colon = head.lastIndexOf(QLatin1Char(':'));
    // "IP:PORT" alone names a device, not its space "PORT".
    if (colon > 0 && slash < 0 && isIpv4(head.left(colon)) && isPort(head.mid(colon + 1)))
        colon = -1;
    if (colon < 0) {
        // Without a space there is no path either: the whole text, slashes included, is the
        // device.
        location.device = text;
        return location;
    }
    location.device = head.left(colon);
    location.hasSpace = true;
    location.space = head.mid(colon + 1);
    if (slash >= 0) {
        location.path = text.mid(slash + 1);
        while (location.path.endsWith(QLatin1Char('/')))
            location.path.chop(1);
    }
    return location;
}

DeviceMatch DeviceMatch::find(const QString& device, const QList<std::shared_ptr<TransferNodeWrap>>& nodes)
{
    DeviceMatch match;
    // Without this check an empty argument would match every node by the prefix rule, as each id
    // starts with "".
    if (device.isEmpty())
        return match;
    const QString address = addressOf(device);
    using Test = std::function<bool(const TransferNodeWrap&)>;
    // From the most to the least specific; the first rule that names
    // anything decides.
    const Test rules[] = {
        [&](const TransferNodeWrap& w) { return w.transferNode->nodeUuid == device; },
        [&](const TransferNodeWrap& w) { return w.getNodeName() == device || w.ownName() == device; },
        [&](const TransferNodeWrap& w) {
            return w.getNodeName().compare(device, Qt::CaseInsensitive) == 0
                || w.ownName().compare(device, Qt::CaseInsensitive) == 0;
        },
        [&](const TransferNodeWrap& w) { return !address.isEmpty() && atAddress(*w.transferNode, address); },
        [&](const TransferNodeWrap& w) { return w.transferNode->nodeUuid.startsWith(device); },
    };
    for (const Test& rule : rules) {
        // All nodes are tested before a rule decides, so two devices of the same name come out as
        // Ambiguous and not as the first of them.
        for (const auto& node : nodes) {
            if (rule(*node))
                match.candidates.append(node);
        }
        if (!match.candidates.isEmpty())
            break;
    }
    if (match.candidates.size() == 1) {
        match.kind = Kind::Found;
        // takeFirst() empties candidates, which thus holds nodes only when the match is Ambiguous.
        match.node = match.candidates.takeFirst();
    } else if (match.candidates.size() > 1) {
        match.kind = Kind::Ambiguous;
    } else {
        match.address = address;
    }
    return match;
}
