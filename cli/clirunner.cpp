/*
 * Carries out one command on the node's managers and writes the outcome to a sink. run() picks a
 * handler by the command word: devices(), status(), clip() and connect() answer here, while ls,
 * get and send go to CliFiles, which is handed this runner. devices(), resolve() and clip()
 * without a text first call awaitGroup(), since a node started for one command begins with no
 * peers, and that in turn has refreshOnline() settle who is online. Results go to out(), as JSON
 * or plain text built from the same values, explanations go to err(), and the returned number is a
 * CliExit.
 */
#include "cli/clirunner.h"

#include "cli/clifiles.h"
#include "cli/clisink.h"
#include "cli/clitable.h"
#include "clipboard/shareclipboardmgr.h"
#include "files/nodequaymovermgr.h"
#include "files/nodequaymovermgrs.h"
#include "files/quaymoveritem.h"
#include "files/savediritem.h"
#include "files/savedirmgr.h"
#include "peers/connectflow.h"
#include "peers/iputils.h"
#include "peers/peertlspins.h"
#include "peers/transfernodemgr.h"
#include "server/selftransfernode.h"

#include <QElapsedTimer>

#include <qcoro/qcorotimer.h>

#include <nlohmann/json.hpp>

namespace {
using Json = nlohmann::ordered_json;

// dump() without an indent keeps the whole value on one line, and the added line break makes it
// the whole line that CliSink::out() expects.
void printJson(CliSink& sink, const Json& json)
{
    sink.out(QString::fromStdString(json.dump()) + QLatin1Char('\n'));
}

std::string str(const QString& text)
{
    // nlohmann/json holds its strings as UTF-8, which is what toStdString() yields.
    return text.toStdString();
}

int code(CliExit exit)
{
    return int(exit);
}

QString addressOfUrl(const QString& url)
{
    TransferNode node;
    node.nodeAddress = url;
    return hostPort(node);
}

// A peer that has not yet been asked in this process counts as online
// until a sync fails twice, as the window shows it.
bool online(const TransferNodeWrap& wrap)
{
    return !wrap.isOffline();
}
}

// The request is taken by value, so the coroutine owns it across suspensions; the sink is only a
// reference and must live until the task ends.
QCoro::Task<int> CliRunner::run(CliRequest request, CliSink& sink)
{
    // Help comes before any dispatch, so it waits for no peer, and it ends with Done whatever the
    // command is.
    if (request.help) {
        sink.out(CliRequest::usage(request.command));
        co_return code(CliExit::Done);
    }
    // This refers into request, which the branches below move away. That holds only because a
    // branch that moves it also returns, so command is not read after a move.
    const QString& command = request.command;
    if (command == QLatin1String("devices"))
        co_return co_await devices(std::move(request), sink);
    if (command == QLatin1String("status"))
        co_return co_await status(std::move(request), sink);
    if (command == QLatin1String("clip"))
        co_return co_await clip(std::move(request), sink);
    if (command == QLatin1String("connect"))
        co_return co_await connect(std::move(request), sink);
    // Lives in this coroutine's frame, so it stays valid while the awaited ls, get or send is
    // suspended.
    CliFiles files(*this);
    if (command == QLatin1String("ls"))
        co_return co_await files.ls(std::move(request), sink);
    if (command == QLatin1String("get"))
        co_return co_await files.get(std::move(request), sink);
    if (command == QLatin1String("send"))
        co_return co_await files.send(std::move(request), sink);
    sink.err(QStringLiteral("unknown command %1\n").arg(command));
    co_return code(CliExit::Usage);
}

QCoro::Task<> CliRunner::awaitGroup(QString device)
{
    // With a groupWait of zero, as in a running instance, there is no wait. Otherwise it happens
    // once per runner, so a command that resolves two devices pays for it a single time.
    if (m_groupAwaited || m_services.groupWait.count() <= 0)
        co_return;
    m_groupAwaited = true;
    QElapsedTimer waited;
    waited.start();
    // One push brings the sender's whole list, so the first peer heard is
    // enough unless a device was named that it did not list.
    while (waited.elapsed() < m_services.groupWait.count()) {
        // Fetched anew on each pass, as peers are added during the sleep. An ambiguous name ends
        // the wait as well, while a name or address that nobody lists uses up the whole groupWait:
        // 3000 ms would mean about 30 passes.
        const auto nodes = m_services.nodeMgr.getNodeList();
        if (device.isEmpty() ? !nodes.isEmpty()
                             : DeviceMatch::find(device, nodes).kind != DeviceMatch::Kind::NotFound)
            break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    }
    // Also reached when the time ran out, since some peers may be known even if the named device
    // is not.
    co_await refreshOnline();
}

QCoro::Task<> CliRunner::refreshOnline()
{
    if (m_services.nodeMgr.getNodeList().isEmpty())
        co_return;
    // Twice at most: offline is two failed syncs in a row.
    for (int round = 0; round < int(TransferNodeWrap::kOfflineFailCount); ++round) {
        co_await m_services.nodeMgr.sendSyncReq(true);
        // A peer that has failed but is not offline yet is undecided and earns another round. With
        // a limit of two, one failure leads to a second request that settles it; when nobody
        // failed, a single round is enough.
        bool undecided = false;
        for (const auto& wrap : m_services.nodeMgr.getNodeList())
            undecided = undecided || (wrap->syncFailCount > 0 && !wrap->isOffline());
        if (!undecided)
            break;
    }
}

// On success *exit is left untouched, so callers must test the returned pointer first and read
// *exit only when it is empty. Both sink and exit must outlive the task.
QCoro::Task<std::shared_ptr<TransferNodeWrap>> CliRunner::resolve(
    QString device, CliSink& sink, CliExit* exit)
{
    co_await awaitGroup(device);
    DeviceMatch match = DeviceMatch::find(device, m_services.nodeMgr.getNodeList());
    if (match.kind == DeviceMatch::Kind::Ambiguous) {
        // Each candidate is listed with its id, name and address, so that the user can copy
        // something that tells them apart.
        QList<QStringList> rows;
        for (const auto& node : match.candidates)
            rows.append({ node->transferNode->nodeUuid, node->getNodeName(), hostPort(*node->transferNode) });
        sink.err(QStringLiteral("%1 names several devices; use an id or an address:\n").arg(device)
            + formatTable(rows));
        *exit = CliExit::Usage;
        co_return std::shared_ptr<TransferNodeWrap>();
    }
    if (match.kind == DeviceMatch::Kind::Found) {
        // A listed device that is offline is given up without trying its address, and ends with
        // the same code as an unknown one.
        if (match.node->isOffline()) {
            sink.err(QStringLiteral("%1 is offline\n").arg(device));
            *exit = CliExit::NotFound;
            co_return std::shared_ptr<TransferNodeWrap>();
        }
        co_return match.node;
    }
    // An empty address means the argument was neither an address nor a connection code, so there
    // is nothing to connect to.
    if (match.address.isEmpty()) {
        sink.err(QStringLiteral("no known device %1 (see quaymover devices)\n").arg(device));
        *exit = CliExit::NotFound;
        co_return std::shared_ptr<TransferNodeWrap>();
    }
    // An address nobody listed: reached as "connect" would, without a password.
    const auto target = ConnectFlow::parseTarget(match.address, m_services.selfNode.getIPStr());
    ConnectFlow::Outcome outcome;
    if (target.kind == ConnectFlow::Target::Kind::Ip)
        outcome = co_await ConnectFlow::startConnectWithIP(m_services.nodeMgr, target.value);
    else if (target.kind == ConnectFlow::Target::Kind::Url)
        outcome = co_await ConnectFlow::startConnect(m_services.nodeMgr, target.value, QString());
    switch (outcome.kind) {
    case ConnectFlow::Outcome::Kind::Connected:
        // Callers get a wrapper from the node list, so the list is read again after connecting and
        // searched by the address that answered. Unless exactly one node matches, control falls
        // through to the message at the end.
        match = DeviceMatch::find(addressOfUrl(outcome.url), m_services.nodeMgr.getNodeList());
        if (match.kind == DeviceMatch::Kind::Found)
            co_return match.node;
        break;
    case ConnectFlow::Outcome::Kind::NeedsPassword:
        // A single arg() fills both places where %1 stands.
        sink.err(QStringLiteral("%1 wants a password: quaymover connect %1 --password-stdin\n").arg(device));
        *exit = CliExit::Refused;
        co_return std::shared_ptr<TransferNodeWrap>();
    default:
        break;
    }
    sink.err(QStringLiteral("no known device %1, and nothing answers at %2\n").arg(device, match.address));
    *exit = CliExit::NotFound;
    co_return std::shared_ptr<TransferNodeWrap>();
}

QCoro::Task<int> CliRunner::devices(CliRequest request, CliSink& sink)
{
    co_await awaitGroup(QString());
    // Made an array explicitly: a default Json is null and would print as null, not as [], when
    // there are no peers.
    Json list = Json::array();
    QList<QStringList> rows;
    for (const auto& wrap : m_services.nodeMgr.getNodeList()) {
        const TransferNode& node = *wrap->transferNode;
        // Looked up by node id; every state other than Encrypted is shown as clear.
        const bool encrypted = m_services.tlsPins.state(node.nodeUuid) == PeerTlsPins::State::Encrypted;
        list.push_back({ { "id", str(node.nodeUuid) }, { "name", str(wrap->getNodeName()) },
            { "address", str(hostPort(node)) }, { "online", online(*wrap) }, { "encrypted", encrypted } });
        rows.append({ node.nodeUuid, wrap->getNodeName(), hostPort(node),
            online(*wrap) ? QStringLiteral("online") : QStringLiteral("offline"),
            encrypted ? QStringLiteral("encrypted") : QStringLiteral("clear") });
    }
    // Having no peers is not an error: JSON readers get an empty list, others a hint on standard
    // error, and both end with Done.
    if (request.json)
        printJson(sink, Json { { "devices", list } });
    else if (rows.isEmpty())
        sink.err(QStringLiteral("no known devices; add one with quaymover connect\n"));
    else
        sink.out(formatTable(rows));
    co_return code(CliExit::Done);
}

QCoro::Task<int> CliRunner::status(CliRequest request, CliSink& sink)
{
    SelfTransferNode& node = m_services.selfNode;
    // Address, connection code and TLS port are asked for only while the node is serving;
    // otherwise they are reported as "", "" and 0, so the JSON keeps the same keys.
    const bool started = node.state() == EServerState::ESS_Started;
    const QString address = started ? node.getServerAddress() : QString();
    const QString connectionCode = started ? IPUtils::ipStrToCode(node.getIPStr()) : QString();
    Json spaces = Json::array();
    QList<QStringList> spaceRows;
    for (const SaveDirItem& space : m_services.saveDirMgr.getItems()) {
        spaces.push_back(
            { { "id", str(space.sdId) }, { "name", str(space.name) }, { "path", str(space.getPath()) } });
        // The indent is part of the first cell, so formatTable() counts it in the column width and
        // the columns stay aligned.
        spaceRows.append({ QStringLiteral("  ") + space.sdId, space.name, space.getPath() });
    }
    Json transfers = Json::array();
    QList<QStringList> transferRows;
    for (const auto& item : m_services.transferMgrs.getAllTransferItems()) {
        // Finished and waiting items are left out, which is why the text below says "none running"
        // and not "none".
        if (!item->isRunning())
            continue;
        // A running item that is neither downloading nor uploading is reported as a copy.
        const char* direction = item->state() == QuaymoverState::QS_DOWNLOADING ? "download"
            : item->state() == QuaymoverState::QS_UPLOADING                     ? "upload"
                                                                                : "copy";
        const TransferNode& peer = item->owner().transferNode();
        transfers.push_back({ { "name", str(item->getFilename()) }, { "direction", direction },
            { "device", str(peer.nodeUuid) }, { "done", item->current() }, { "total", item->total() } });
        // The table shows a percentage, such as "42%", where the JSON gives the raw done and total
        // counts.
        transferRows.append({ QStringLiteral("  ") + QLatin1String(direction), item->getFilename(),
            QStringLiteral("%1%").arg(item->progressPercent()), peer.nodeName });
    }
    if (request.json) {
        printJson(sink,
            Json { { "id", str(m_services.nodeId) }, { "name", str(node.getSelfNode()->nodeName) },
                { "address", str(address) }, { "connectionCode", str(connectionCode) },
                { "tlsPort", started ? node.tlsPort() : 0 }, { "spaces", spaces },
                { "transfers", transfers } });
        co_return code(CliExit::Done);
    }
    // The arg() with two strings replaces both places in one pass, so a "%1" inside a node name is
    // not taken for a placeholder.
    QString text = QStringLiteral("id: %1\nname: %2\n").arg(m_services.nodeId, node.getSelfNode()->nodeName);
    text += started ? QStringLiteral("address: %1\nconnection code: %2\n").arg(address, connectionCode)
                    : QStringLiteral("address: none (the node is not serving)\n");
    // Without spaces formatTable() returns "", which leaves the heading alone.
    text += QStringLiteral("spaces:\n") + formatTable(spaceRows);
    text += transferRows.isEmpty() ? QStringLiteral("transfers: none running\n")
                                   : QStringLiteral("transfers:\n") + formatTable(transferRows);
    sink.out(text);
    co_return code(CliExit::Done);
}

QCoro::Task<int> CliRunner::clip(CliRequest request, CliSink& sink)
{
    ShareClipBoardMgr& mgr = m_services.shareClipBoardMgr;
    mgr.init();
    if (request.text) {
        // onUpdate() may leave the write to its throttle timer, which a process that ends after
        // this command would not wait for; save() writes the text at once.
        mgr.onUpdate(*request.text);
        mgr.save();
    } else {
        co_await awaitGroup(QString());
        // syncShareContent() throws when a peer's answer holds no readable text. That is reported,
        // but the command goes on with the text held here and still ends with Done.
        try {
            co_await mgr.syncShareContent();
        } catch (const std::exception& e) {
            sink.err(QStringLiteral("a device answered without a readable text: %1\n")
                         .arg(QString::fromUtf8(e.what())));
        }
    }
    // Read after the update or sync above, so it shows their result. Setting a text without --json
    // prints nothing.
    const ShareContentBean& content = mgr.shareContent();
    if (request.json)
        printJson(sink, Json { { "text", str(content.content) }, { "modified", content.lastModifyTimeMs } });
    else if (!request.text)
        sink.out(content.content.endsWith(QLatin1Char('\n')) || content.content.isEmpty()
                ? content.content
                : content.content + QLatin1Char('\n'));
    co_return code(CliExit::Done);
}

QCoro::Task<int> CliRunner::connect(CliRequest request, CliSink& sink)
{
    // value(0) gives an empty string when there is no argument, where at(0) would need one to
    // exist.
    const QString target = request.arguments.value(0);
    const auto parsed = ConnectFlow::parseTarget(target, m_services.selfNode.getIPStr());
    ConnectFlow::Outcome outcome;
    switch (parsed.kind) {
    case ConnectFlow::Target::Kind::Self:
    case ConnectFlow::Target::Kind::Invalid:
        sink.err(QStringLiteral("%1: not a connection code or an address of another device\n").arg(target));
        co_return code(CliExit::Usage);
    case ConnectFlow::Target::Kind::Url:
        // A URL names the node exactly, so the password, or "" when none was given, goes along
        // with the first attempt.
        outcome = co_await ConnectFlow::startConnect(
            m_services.nodeMgr, parsed.value, request.password.value_or(QString()));
        break;
    case ConnectFlow::Target::Kind::Ip:
        // The first attempt carries no password. Only if the device asks and one was given does a
        // second attempt send it, to the URL that the first one reported.
        outcome = co_await ConnectFlow::startConnectWithIP(m_services.nodeMgr, parsed.value);
        // As the password dialog would: the password goes to the node that asked.
        if (outcome.kind == ConnectFlow::Outcome::Kind::NeedsPassword && request.password)
            outcome = co_await ConnectFlow::startConnect(m_services.nodeMgr, outcome.url, *request.password);
        break;
    }
    switch (outcome.kind) {
    case ConnectFlow::Outcome::Kind::Connected:
        break;
    case ConnectFlow::Outcome::Kind::NeedsPassword:
        // The same outcome has two meanings: with a password given it was turned down, without one
        // it is still needed. Both end with Refused.
        sink.err(request.password ? QStringLiteral("%1 refused the password\n").arg(target)
                                  : QStringLiteral("%1 wants a password: add --password-file FILE or "
                                                   "--password-stdin\n")
                                        .arg(target));
        co_return code(CliExit::Refused);
    case ConnectFlow::Outcome::Kind::Unreachable:
        sink.err(QStringLiteral("no device answers at %1\n")
                     .arg(outcome.address.isEmpty() ? target : outcome.address));
        co_return code(CliExit::NotFound);
    case ConnectFlow::Outcome::Kind::Failed:
        sink.err(QStringLiteral("connecting to %1 failed: %2\n")
                     .arg(target, outcome.failure.isEmpty() ? outcome.message : outcome.failure));
        co_return code(CliExit::Failed);
    }
    // match.node is set only when exactly one listed node has this address. Otherwise id and name
    // stay empty, and the command still reports the connection.
    const DeviceMatch match = DeviceMatch::find(addressOfUrl(outcome.url), m_services.nodeMgr.getNodeList());
    const QString id = match.node ? match.node->transferNode->nodeUuid : QString();
    const QString name = match.node ? match.node->getNodeName() : QString();
    const QString address = addressOfUrl(outcome.url);
    if (request.json)
        printJson(sink,
            Json { { "connected", true }, { "id", str(id) }, { "name", str(name) },
                { "address", str(address) } });
    else
        sink.out(QStringLiteral("connected to %1 (%2) at %3\n").arg(name, id, address));
    co_return code(CliExit::Done);
}
