#include "app/headlessnode.h"

#include "app/application.h"
#include "clipboard/shareclipboardmgr.h"
#include "core/errorreporter.h"
#include "core/sharepreferenceutils.h"
#include "files/filedownloaditem.h"
#include "files/fileuploaditem.h"
#include "files/nodequaymovermgr.h"
#include "files/nodequaymovermgrs.h"
#include "files/quaymoverrecvitem.h"
#include "peers/autoconnectmgr.h"
#include "peers/connectflow.h"
#include "peers/iputils.h"
#include "peers/peertlspins.h"
#include "peers/transfernodemgr.h"
#include "platform/clock.h"
#include "server/nodepwdmgr.h"
#include "server/selftransfernode.h"
#include "vendor/apphttphelper.h"
#include "web/webpage.h"

#include <QPointer>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {
void printLine(const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// A listed item of the same source and target that an earlier run left
// unfinished: the script goes on with it instead of starting a new one.
template <typename Item, typename Same>
std::shared_ptr<Item> unfinished(const NodeQuaymoverMgr& mgr, Same same)
{
    for (const auto& listed : mgr.items()) {
        const auto item = std::dynamic_pointer_cast<Item>(listed);
        if (item && item->canRetry() && item->state() != QuaymoverState::QS_DOWNLOADED
            && item->state() != QuaymoverState::QS_UPLOADED && same(*item))
            return item;
    }
    return nullptr;
}
}

void HeadlessNode::start(bool startServer)
{
    m_windowless = startServer;
    printLine(QStringLiteral("node id: ") + m_app.installationId());
    const AppOptions& options = m_app.options();
    if (options.nodePassword)
        m_app.nodePwdMgr().setPwd(*options.nodePassword);
    if (options.shareText) {
        m_app.shareClipBoardMgr().init();
        m_app.shareClipBoardMgr().onUpdate(*options.shareText);
    }
    // Scripts follow the group through these lines: printed when the list or
    // a peer's online state changes.
    connect(&m_app.nodeMgr(), &TransferNodeMgr::nodeListChanged, this, [this] {
        QStringList peers;
        for (const auto& wrap : m_app.nodeMgr().getNodeList()) {
            peers.append(QStringLiteral("%1 %2 %3")
                             .arg(wrap->transferNode->nodeUuid, wrap->transferNode->nodeAddress,
                                 wrap->isOffline() ? QStringLiteral("offline") : QStringLiteral("online")));
        }
        const QString line = QStringLiteral("peers: ") + peers.join(QStringLiteral("; "));
        if (line != m_lastPeersLine) {
            m_lastPeersLine = line;
            printLine(line);
        }
    });
    // How each peer is spoken to, whenever that is settled anew.
    connect(&m_app.peerTlsPins(), &PeerTlsPins::changed, this, [this](const QString& nodeUuid) {
        static const char* const kNames[] = { "unknown", "clear", "encrypted", "changed", "refused" };
        printLine(QStringLiteral("tls peer: %1 %2")
                      .arg(nodeUuid, QLatin1String(kNames[int(m_app.peerTlsPins().state(nodeUuid))])));
    });
    // Files that peers upload here, in the order they arrive.
    connect(&m_app.transferMgrs(), &NodeQuaymoverMgrs::transferListChanged, this, [this] {
        const NodeQuaymoverMgr& own = m_app.transferMgrs().getMyNodeTransferMgr();
        const auto& received = own.items();
        // The list keeps only the newest items; those unlisted before they
        // were printed are past saving.
        const qint64 firstListed = own.addedCount() - received.size();
        for (m_receivedPrinted = std::max(m_receivedPrinted, firstListed);
             m_receivedPrinted < own.addedCount(); ++m_receivedPrinted)
            printLine(QStringLiteral("received: ")
                + received[qsizetype(m_receivedPrinted - firstListed)]->localPath());
    });
    SelfTransferNode& node = m_app.selfNode();
    connect(&node, &CommonHttpServerEx::serverStarted, this, [this, &node] {
        if (node.state() != EServerState::ESS_Started)
            return;
        printLine(QStringLiteral("address: ") + node.getServerAddress());
        printLine(QStringLiteral("connection code: ") + IPUtils::ipStrToCode(node.getIPStr()));
        if (node.tlsPort() != 0)
            printLine(QStringLiteral("tls: %1 %2").arg(node.tlsPort()).arg(m_app.tlsFingerprint()));
        if (m_app.prefs().getBool(SettingsKeys::kAllowBrowsers, true))
            printLine(QStringLiteral("browser page: ") + node.getUrl() + QLatin1String(WebPage::kPrefix));
        if (!m_started) {
            m_started = true;
            startDetached(afterFirstStart()); // the listener returns; the script goes on on the loop
        }
    });
    connect(&node, &CommonHttpServerEx::serverError, this,
        [](CommonError error) { printLine(QStringLiteral("server error: ") + error.message); });
    if (startServer)
        node.startServer();
}

QCoro::Task<> HeadlessNode::afterFirstStart()
{
    // The script runs detached and outlives nothing: each step re-checks.
    QPointer<HeadlessNode> alive(this);
    for (const QString& target : m_app.options().connectTargets) {
        co_await connectTarget(target);
        if (!alive)
            co_return;
    }
    // Finds remembered peers whose address changed while this node was away.
    if (m_windowless && m_app.vendor().isConfigured()) {
        co_await m_app.autoConnectMgr().startTryAutoConnect();
        if (!alive)
            co_return;
        printLine(QStringLiteral("auto-connect: done"));
    }
    co_await transferFiles();
    if (!alive || !m_app.options().syncShare)
        co_return;
    try {
        co_await m_app.shareClipBoardMgr().syncShareContent();
    } catch (const std::exception& e) {
        if (!alive)
            co_return;
        printLine(QStringLiteral("sync failed: ") + QString::fromUtf8(e.what()));
    }
    if (alive)
        printLine(QStringLiteral("shared text: ") + m_app.shareClipBoardMgr().shareContent().content);
}

QCoro::Task<> HeadlessNode::connectTarget(QString argument)
{
    // TARGET[=PASSWORD]: the password is everything after the first "=".
    const qsizetype eq = argument.indexOf(QLatin1Char('='));
    const QString target = eq < 0 ? argument : argument.left(eq);
    const std::optional<QString> password
        = eq < 0 ? std::nullopt : std::optional<QString>(argument.mid(eq + 1));

    const auto parsed = ConnectFlow::parseTarget(target, m_app.selfNode().getIPStr());
    ConnectFlow::Outcome outcome;
    switch (parsed.kind) {
    case ConnectFlow::Target::Kind::Self:
    case ConnectFlow::Target::Kind::Invalid:
        printLine(QStringLiteral("connect %1: %2").arg(target, parsed.message));
        co_return;
    case ConnectFlow::Target::Kind::Url:
        outcome
            = co_await ConnectFlow::startConnect(m_app.nodeMgr(), parsed.value, password.value_or(QString()));
        break;
    case ConnectFlow::Target::Kind::Ip:
        outcome = co_await ConnectFlow::startConnectWithIP(m_app.nodeMgr(), parsed.value);
        break;
    }
    // As the password dialog would: the typed password goes to the node that asked.
    if (outcome.kind == ConnectFlow::Outcome::Kind::NeedsPassword && password
        && parsed.kind == ConnectFlow::Target::Kind::Ip)
        outcome = co_await ConnectFlow::startConnect(m_app.nodeMgr(), outcome.url, *password);
    printLine(QStringLiteral("connect %1: %2").arg(target, outcome.message));
}

QCoro::Task<> HeadlessNode::transferFiles()
{
    const AppOptions& options = m_app.options();
    if (options.downloads.isEmpty() && options.uploads.isEmpty())
        co_return;
    const QString ownUuid = m_app.installationId();
    std::shared_ptr<TransferNode> peer;
    for (const auto& wrap : m_app.nodeMgr().getNodeList()) {
        if (wrap->transferNode->nodeUuid != ownUuid) {
            peer = wrap->transferNode;
            break;
        }
    }
    if (!peer) {
        printLine(QStringLiteral("transfers: no peer"));
        co_return;
    }
    NodeQuaymoverMgr& mgr = m_app.transferMgrs().getTransferMgr(*peer);
    QPointer<HeadlessNode> alive(this);
    auto done = [](const QuaymoverItem& item, QuaymoverState success) {
        return item.state() == success ? QStringLiteral("done") : QStringLiteral("failed");
    };
    const QString defaultFolder = mgr.defaultFolder();
    for (const QString& uri : options.downloads) {
        std::shared_ptr<FileDownloadItem> item
            = unfinished<FileDownloadItem>(mgr, [&](const FileDownloadItem& d) {
                  return d.remoteItem().uri.uri() == uri && d.targetFolder() == defaultFolder;
              });
        if (!item) {
            // Named by its address alone: its size is not known.
            item = mgr.getDownloadItems({ FileItem { FileUri(uri), false, -1 } }, QString())[0];
            item->setReplaceExisting(options.replace);
        }
        co_await runToEnd(item);
        if (!alive)
            co_return;
        if (item->startedOver())
            printLine(QStringLiteral("download %1: started over, the peer's file changed").arg(uri));
        printLine(QStringLiteral("download %1: %2").arg(uri, done(*item, QuaymoverState::QS_DOWNLOADED)));
    }
    for (const QString& argument : options.uploads) {
        const qsizetype eq = argument.lastIndexOf(QLatin1Char('='));
        const QString path = argument.left(eq);
        const QString folderUri = argument.mid(eq + 1);
        std::shared_ptr<FileUploadItem> item = unfinished<FileUploadItem>(mgr,
            [&](const FileUploadItem& u) { return u.localPath() == path && u.folderUri() == folderUri; });
        if (!item) {
            item = std::make_shared<FileUploadItem>(mgr, m_app.clock().nowMs(), path, folderUri);
            item->setReplaceExisting(options.replace);
            // Listed, so that it is kept for the next start too.
            mgr.addItem(item);
            m_app.transferMgrs().notifyListChange();
        }
        co_await runToEnd(item);
        if (!alive)
            co_return;
        printLine(QStringLiteral("upload %1: %2").arg(path, done(*item, QuaymoverState::QS_UPLOADED)));
    }
}

QCoro::Task<> HeadlessNode::runToEnd(std::shared_ptr<QuaymoverItem> item)
{
    // Resumed by itself once the peer came online: it is followed, not
    // started twice.
    if (!item->isRunning()) {
        item->prepareRetry();
        co_await item->start();
    }
    // Looked at a few times a second: the item emits changed() for every
    // piece that arrives, far more often than this needs.
    while (item->isRunning())
        co_await QCoro::sleepFor(std::chrono::milliseconds(200));
}
