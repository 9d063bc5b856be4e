/*
 * Builds the whole object graph of the node in the constructor and runs the start-up steps in
 * init(). The constructor makes the managers in dependency order, then createNode() adds the node,
 * its routes and the signal connections between them. Where two managers need each other, the
 * earlier one gets a lambda that reads the member when it is called, so such a callback must not
 * run before the later one exists. init() then installs logging, loads the save spaces, clears
 * leftovers of earlier runs and starts monitoring. The destructor stops the server and takes back
 * the global hooks before the members go.
 */
#include "app/application.h"

#include "clipboard/shareclipboardmgr.h"
#include "clipboard/sharecontentroute.h"
#include "core/appcommonutils.h"
#include "core/autostartsetting.h"
#include "core/apppathmgr.h"
#include "core/errorreporter.h"
#include "core/envconfig.h"
#include "core/logutils.h"
#include "core/networkconnectivitymgr.h"
#include "core/sharepreferenceutils.h"
#include "core/tempfilenames.h"
#include "files/filemgr.h"
#include "files/filemgrrouters.h"
#include "files/filenamedmgr.h"
#include "files/httpfiletransferclient.h"
#include "files/incominguploads.h"
#include "files/localfilethumbmgr.h"
#include "files/nodequaymovermgrs.h"
#include "files/transferhistory.h"
#include "files/quaymovermgr.h"
#include "files/savedirmgr.h"
#include "files/verifieddownload.h"
#include "peers/autoconnectmgr.h"
#include "peers/httpclients.h"
#include "peers/httpnodeclient.h"
#include "peers/nearbynodemgr.h"
#include "peers/noderoutes.h"
#include "peers/peertlspins.h"
#include "peers/transfernodemgr.h"
#include "platform/clock.h"
#include "server/noderoutepaths.h"
#include "http/server/httpserverengine.h"
#include "server/nodecertificate.h"
#include "server/nodepwdmgr.h"
#include "server/routernode.h"
#include "server/selftransfernode.h"
#include "server/tlsinforoute.h"
#include "platform/connectivity.h"
#include "platform/networkinterfaces.h"
#include "vendor/apphttphelper.h"
#include "vendor/logreporter.h"
#include "vendor/registrynodekey.h"
#include "web/webroutes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <stdexcept>

Application::Application(PlatformServices platform, AppOptions options)
    : m_platform(platform)
    , m_options(std::move(options))
{
    // A bad list throws before a single manager exists. The destructor does not run for an object
    // whose constructor threw, so nothing there has to cope with a half-built node.
    if (!m_options.interfaces.isEmpty()) {
        QList<NetworkAddressEntry> entries;
        if (!StaticNetworkInterfaces::parse(m_options.interfaces, &entries))
            throw std::invalid_argument("cannot read the interface list " + m_options.interfaces.toStdString());
        // A given interface list says nothing about the real system's
        // connectivity, so the node behaves as if wired.
        m_ownInterfaces = std::make_unique<StaticNetworkInterfaces>(entries);
        m_ownConnectivity = std::make_unique<StaticConnectivity>(ConnectivityState::ethernet);
        // From here on m_platform points to the two objects owned by this class. They are declared
        // ahead of the managers, so they are destroyed after them and the managers' references
        // stay valid.
        m_platform.networkInterfaces = m_ownInterfaces.get();
        m_platform.connectivity = m_ownConnectivity.get();
    }
    m_paths = std::make_unique<AppPathMgr>(m_options.dataDir);
    // The name is appended to getRootpath() without a separator, so the root path has to end in
    // one. The same holds for the other names joined to it below.
    m_config = AppConfig::load(m_paths->getRootpath() + QStringLiteral("config.json"),
                               QProcessEnvironment::systemEnvironment());
    m_prefs = std::make_unique<SharePreferenceUtils>(m_paths->settingsFilePath());
    m_appUuid = std::make_unique<AppUuidUtils>(*m_prefs);
    // A command's standard error is for its messages: the log goes to its
    // file only, unless asked for.
    Logger::ConsoleSink console;
    // With a command and no --verbose this sink drops each text. Otherwise the sink stays
    // default-constructed, as Logger receives it.
    if (!m_options.command.isEmpty() && !m_options.verbose)
        console = [](const QString&) {};
    m_logger = std::make_unique<Logger>(m_paths->getLogPath(), *m_platform.clock, std::move(console));
    m_spHelper = std::make_unique<SPHelper>(*m_prefs);
    m_envConfig = std::make_unique<EnvConfig>(m_config);
    // Without the platform's autostart the member stays null, which autostartSetting() passes on,
    // so its callers have to test the pointer.
    if (m_platform.autostart)
        m_autostartSetting = std::make_unique<AutostartSetting>(
            *m_prefs, *m_platform.autostart, QCoreApplication::applicationFilePath(), m_options.dataDir);
    // m_selfNode is still null here. The callback reads it only when called, and the monitor is
    // started at the end of init(), long after createNode() has run.
    m_connectivityMgr = std::make_unique<NetWorkConnectivityMgr>(
        *m_platform.connectivity, *m_platform.clock, [this] { m_selfNode->restartServer(); });
    // The id is handed over as a lambda because readIdentity() has not run yet; a plain
    // m_installationId would still be the empty string at this point.
    m_nodePwdMgr = std::make_unique<NodePwdMgr>(*m_prefs, *m_platform.clock, DataProtectUtils(m_config.storageKey),
                                                [this] { return m_installationId; });
    m_quaymoverMgr = std::make_unique<QuaymoverMgr>(*m_paths);
    m_saveDirMgr = std::make_unique<SaveDirMgr>(*m_paths, *m_quaymoverMgr, *m_platform.clock);
    m_fileMgr = std::make_unique<FileMgr>(*m_saveDirMgr);
    m_fileNamedMgr = std::make_unique<FileNamedMgr>(*m_paths, *m_platform.clock);
    m_localFileThumbMgr = std::make_unique<LocalFileThumbMgr>(*m_fileMgr, *m_fileNamedMgr);
    // Requests to a peer whose certificate is pinned go to its TLS port.
    m_httpClients = std::make_unique<HttpClients>(
        HttpClients::kTransferIdleMs, [this](HttpClientRequest& request) { m_peerTlsPins->route(request); });
    // callContext() dereferences m_httpClients and m_nodePwdMgr, so both must exist by now. The
    // routing hook given to m_httpClients just above dereferences m_peerTlsPins in turn, so no
    // request may go out before this line is done.
    m_peerTlsPins = std::make_unique<PeerTlsPins>(*m_prefs, callContext());
    // Pushes go out only once the node runs, when the clipboard exists.
    m_nodeClient = std::make_unique<HttpNodeClient>(
        callContext(), [this] { return m_shareClipBoardMgr->lastModifyTimeMs(); }, m_peerTlsPins.get());
    // Uploads are continued under this node's id, read just below.
    m_fileTransferClient
        = std::make_unique<HttpFileTransferClient>(callContext(), [this] { return m_installationId; });
    // The managers below take m_installationId directly, so this has to come before them, and
    // after m_appUuid and m_prefs, which it reads.
    readIdentity();
    m_registryNodeKey = std::make_unique<RegistryNodeKey>(
        *m_prefs, DataProtectUtils(m_config.storageKey), m_installationId);
    m_appHttpHelper = std::make_unique<AppHttpHelper>(m_config, *m_envConfig, *m_platform.clock,
        m_installationId, [this] { return m_registryNodeKey->key(); });
    m_logReporter = std::make_unique<LogReporter>(*m_appHttpHelper, *m_platform.clock);
    createNode();
}

// Builds the node and what hangs on it. The server is not started here, so lambdas may name
// members that a later line creates, as long as every one exists when the server starts.
void Application::createNode()
{
    m_selfNode = std::make_unique<SelfTransferNode>(*m_platform.networkInterfaces, *m_connectivityMgr, *m_prefs,
                                                    m_installationId, m_deviceName);
    m_nodeMgr = std::make_unique<TransferNodeMgr>(
        *m_nodeClient, *m_platform.clock, *m_prefs, [this] { return m_selfNode->getSelfNode(); });
    // Runs initContext() ahead of the server's start, so the node list is set up before the first
    // peer can ask for it.
    m_selfNode->setBeforeStartedListeners([this] { m_nodeMgr->initContext(); });
    QString certificateError;
    const std::optional<NodeCertificate> certificate
        = NodeCertificate::loadOrCreate(m_paths->getRootpath(), &certificateError);
    // A missing certificate is not fatal: the node gets no TLS credentials, m_tlsFingerprint stays
    // empty, and that empty value is what m_nearbyMgr and TlsInfoRoute get further down.
    if (certificate) {
        m_selfNode->setTlsCredentials(
            HttpTlsCredentials { certificate->keyPem(), certificate->certificatePem() });
        m_tlsFingerprint = certificate->sha256();
    } else
        LogUtils::e(QStringLiteral("no node certificate, serving in clear only: ") + certificateError);
    m_nodeRoutes = std::make_unique<NodeRoutes>(
        *m_nodePwdMgr, *m_nodeMgr, *m_platform.clock, [this] { return m_installationId; },
        [this] {
            // Starts as an explicit array, since a default-constructed JSON value is null: a node
            // without spaces answers [] and not null. The items are read anew on each call, so
            // later changes to the spaces show.
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const SaveDirItem& item : m_saveDirMgr->getItems())
                list.push_back(item.toBean().toJson());
            return list;
        },
        [this](const QString& peerUuid, qint64 timeMs) {
            m_shareClipBoardMgr->onPeerShareTime(peerUuid, timeMs);
        });
    // The local variable hides the method of the same name even in its own initializer, hence the
    // this->. The lambda below keeps a copy, so it does not depend on this function's frame.
    const NodeCallContext callContext = this->callContext();
    m_shareClipBoardMgr = std::make_unique<ShareClipBoardMgr>(
        m_paths->getRootpath() + QStringLiteral("sharecontent"), DataProtectUtils(m_config.storageKey),
        *m_platform.clock, *m_nodeMgr, *m_prefs, [callContext](TransferNode node) {
            return HttpHelper::getShareContent(callContext, std::move(node));
        });

    m_transferMgrs = std::make_unique<NodeQuaymoverMgrs>(
        NodeQuaymoverMgrs::Services { *m_fileTransferClient, *m_fileMgr, *m_saveDirMgr, *m_platform.clock },
        [this] { return *m_selfNode->getSelfNode(); });
    // Without it the list lives in memory only; the reason is logged.
    m_transferHistory = std::make_unique<TransferHistory>();
    // The history is attached only when the database opened. m_transferHistory is kept either way,
    // but the transfer managers then do not know of it.
    if (m_transferHistory->open(m_paths->getRootpath() + QStringLiteral("transfers.sqlite")))
        m_transferMgrs->useHistory(*m_transferHistory);
    // Transfers an earlier run left unfinished go on once their peer is
    // listed and online, unless the user wants to resume them by hand.
    QObject::connect(m_nodeMgr.get(), &TransferNodeMgr::nodeListChanged, m_transferMgrs.get(), [this] {
        // Read at each change of the list, so switching the setting takes effect without a
        // restart. A setting never stored counts as on.
        if (!m_prefs->getBool(SettingsKeys::kResumeTransfersAtStart, true))
            return;
        for (const auto& wrap : m_nodeMgr->getNodeList()) {
            // The list may hold this node itself, which has nothing to resume from. Of three
            // entries, say this node, an online peer and an offline one, only the online peer is
            // passed on; the offline one gets its turn when a later list change shows it online.
            if (!wrap->isOffline() && wrap->transferNode->nodeUuid != m_installationId)
                m_transferMgrs->resumePaused(*wrap->transferNode);
        }
    });
    m_autoConnectMgr = std::make_unique<AutoConnectMgr>(*m_prefs, *m_nodeMgr, *m_selfNode, *m_appHttpHelper,
        *m_nodePwdMgr, *m_platform.clock, m_installationId);
    // Announced on the server's address, again whenever the server moves.
    m_nearbyMgr = std::make_unique<NearbyNodeMgr>(
        *m_platform.clock, *m_prefs, [this] { return m_selfNode->getSelfNode(); });
    // Unlike the handler above, this one keeps offline peers: only the entries marked isMine are
    // left out, and learnAll() gets the whole rest in one call.
    QObject::connect(m_nodeMgr.get(), &TransferNodeMgr::nodeListChanged, m_peerTlsPins.get(), [this] {
        QList<TransferNode> peers;
        for (const auto& wrap : m_nodeMgr->getNodeList()) {
            if (!wrap->isMine)
                peers.append(*wrap->transferNode);
        }
        m_peerTlsPins->learnAll(peers);
    });
    // Set before the connections below can start the announcement, so the first one already
    // carries the fingerprint.
    m_nearbyMgr->setTlsSha256(m_tlsFingerprint);
    // m_nearbyMgr is the context object of both connections. It is declared after m_selfNode and
    // so destroyed first, and Qt then drops the connections instead of calling into a dead object.
    QObject::connect(m_selfNode.get(), &CommonHttpServerEx::serverStarted, m_nearbyMgr.get(),
        [this] { m_nearbyMgr->start(); });
    QObject::connect(m_selfNode.get(), &CommonHttpServerEx::serverStopped, m_nearbyMgr.get(),
        [this] { m_nearbyMgr->stop(); });
    m_incomingUploads = std::make_unique<IncomingUploads>(
        m_paths->getRootpath() + QStringLiteral("incoming"), *m_platform.clock);
    m_fileMgrRouters = std::make_unique<FileMgrRouters>(
        *m_fileMgr, *m_localFileThumbMgr, *m_nodePwdMgr, *m_transferMgrs, *m_incomingUploads);

    // The wire order of the node's routes, after its own "/check".
    NodeRoutes* routes = m_nodeRoutes.get();
    // Turns a NodeRoutes member function into an endpoint. The lambda holds a bare pointer, and
    // m_nodeRoutes is destroyed before m_selfNode, which is why the destructor has to stop the
    // server first. The request is taken by value and moved on, because a coroutine may go on
    // after its caller has returned.
    const auto node = [routes](QCoro::Task<HttpResponse> (NodeRoutes::*route)(HttpRequest)) {
        return HttpEndpoint([routes, route](HttpRequest r) { return (routes->*route)(std::move(r)); });
    };
    // Comes last because it dereferences m_fileMgrRouters and the managers created above. A new
    // route for peers belongs before WebRoutes.
    m_selfNode->setRoutes({
        RouterNode::post(NodeWire::kConnectPath, node(&NodeRoutes::connect)),
        RouterNode::post(NodeWire::kSyncTransferNodeContextPath, node(&NodeRoutes::syncTransferNodeContext)),
        RouterNode::get(NodeWire::kGetSaveDirListPath, node(&NodeRoutes::getSaveDirList)),
        m_fileMgrRouters->group(),
        RouterNode::post(NodeWire::kGetShareContentPath, HttpEndpoint([this](HttpRequest r) {
            return answerGetShareContent(*m_shareClipBoardMgr, *m_nodePwdMgr, std::move(r));
        })),
        RouterNode::post(NodeWire::kCConnectPath, node(&NodeRoutes::cconnect)),
        TlsInfoRoute(
            *m_nodePwdMgr, [this] { return m_installationId; }, [this] { return m_selfNode->tlsPort(); },
            certificate ? certificate->sha256() : QString()),
        // The browser page, after every route peers know.
        WebRoutes({ *m_fileMgr, *m_nodePwdMgr, *m_shareClipBoardMgr, *m_prefs, *m_platform.clock,
            [this] { return m_selfNode->getSelfNode()->nodeName; } }),
    });
}

NodeCallContext Application::callContext()
{
    return NodeCallContext { *m_httpClients, *m_nodePwdMgr, *m_platform.clock };
}

Application::~Application()
{
    // Runs while all members are alive, so a handler of serverStopped can still use m_nearbyMgr.
    m_selfNode->stopServer();
    // The hook captures this and uses m_logReporter, and LogUtils holds a bare pointer to
    // m_logger. Both are global and would outlive the object if they were not taken back here.
    ErrorReporter::setCrashHook({});
    LogUtils::install(nullptr);
}

void Application::readIdentity()
{
    m_installationId = m_appUuid->getAppUuid();
    // Read once. A device name stored later does not change what deviceName() answers during this
    // run.
    m_deviceName = m_prefs->getString(SettingsKeys::kDeviceName);
}

QCoro::Task<> Application::init()
{
    // Comes first so that the steps below reach the log file.
    LogUtils::install(m_logger.get());
    m_logger->init();
    LogUtils::d(QStringLiteral("application  init start"), true);
    LogUtils::d(QStringLiteral("appuuid = ") + m_installationId + QStringLiteral("   baseurl = ")
                + m_envConfig->getAppBaseUrl());
    m_spHelper->preload();
    // Awaited before the loops below, which need the list of spaces and the default one.
    co_await m_saveDirMgr->init();
    // Received files that a kill cut off in an earlier run, at the top of
    // each space, where uploads are staged too; deeper folders are cleared
    // by the next file written into them.
    for (const SaveDirItem& space : m_saveDirMgr->getItems()) {
        // A space whose folder cannot be opened is skipped, and start-up goes on with the next
        // one.
        if (const BeneathRoot root(space.getPath()); root.isOpen())
            removeStaleTempFiles(root.root());
    }
    // Downloads land in the default space. Kept parts that no listed item
    // goes on with (an item removed while the program was not running, or
    // one of a build that kept none) can never be used again.
    if (const std::optional<SaveDirItem> downloads = m_saveDirMgr->defaultItem()) {
        // Paths are compared in canonical form, with links resolved: if /home/u/dl is a link to
        // /data/dl, a part known by either path is found as the same file. A part that no longer
        // exists yields an empty string, which equals none of the files listed below.
        QSet<QString> inUse;
        for (const QString& part : m_transferMgrs->partFilesInUse())
            inUse.insert(QFileInfo(part).canonicalFilePath());
        QDir folder(downloads->getPath());
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
            // Both tests are needed: the name test keeps the user's own files in this folder from
            // being deleted, the set keeps the parts that a listed transfer will continue. Hidden
            // files are listed too, so a part with a leading dot is not missed.
            if (VerifiedDownload::isPartName(name.toStdString())
                && !inUse.contains(QFileInfo(folder.filePath(name)).canonicalFilePath()))
                folder.remove(name);
        }
    }
    m_incomingUploads->clearStale();
    m_nodePwdMgr->init();
    m_envConfig->initEnvConfig();
    LogUtils::d(m_appHttpHelper->isConfigured() ? QStringLiteral("vendor service: ") + m_config.webApiBaseUrl
                                                : QStringLiteral("vendor service: none configured"));
    m_logReporter->init(m_installationId, m_envConfig->versionName(), m_envConfig->versionCode());
    // Set after m_logReporter is initialised, since a crash report may arrive from this point on.
    // The destructor clears it.
    ErrorReporter::setCrashHook([this](const QString& text) { m_logReporter->reportCrash(text); });
    m_autoConnectMgr->init();
    // Nothing depends on it: a failure is reported and start-up goes on.
    try {
        clearCache();
    } catch (...) {
        ErrorReporter::reportException(std::current_exception());
    }
    // Left to the end because the monitor's callback restarts the server, which relies on what the
    // steps above have set up.
    m_connectivityMgr->startMonitor();
    LogUtils::d(QStringLiteral("application init over "), true);
    co_return;
}

void Application::clearCache()
{
    // The filter includes hidden entries and, through System, links whose target is gone.
    // NoDotAndDotDot keeps the folder itself and its parent out of the loop.
    const QFileInfoList entries = QDir(m_paths->getAppCachePath())
                                      .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // isDir() follows links, so a link to a folder would count as a folder; the isSymLink()
        // test sends it to remove(), which deletes the link and leaves the target alone. rmdir()
        // fails on a folder that still has entries. With a.tmp, a filled folder sub and z.tmp,
        // a.tmp is deleted, sub throws and z.tmp stays.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir().rmdir(entry.absoluteFilePath())
                                                                 : QFile::remove(entry.absoluteFilePath());
        if (!removed)
            throw std::runtime_error("cannot delete " + entry.absoluteFilePath().toStdString());
    }
}
