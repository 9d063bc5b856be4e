#pragma once

#include "app/appoptions.h"
#include "core/appconfig.h"
#include "peers/nodecallcontext.h"
#include "platform/platformservices.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>

class AppPathMgr;
class AppUuidUtils;
class FileMgr;
class FileMgrRouters;
class FileNamedMgr;
class FileTransferClient;
class IncomingUploads;
class LocalFileThumbMgr;
class NodeQuaymoverMgrs;
class TransferHistory;
class HttpClients;
class PeerTlsPins;
class NodeClient;
class NodePwdMgr;
class NodeRoutes;
class QuaymoverMgr;
class SaveDirMgr;
class SelfTransferNode;
class ShareClipBoardMgr;
class TransferNodeMgr;
class EnvConfig;
class Logger;
class NetWorkConnectivityMgr;
class NetworkInterfaces;
class Connectivity;
class SPHelper;
class SharePreferenceUtils;
class AutostartSetting;
class AppHttpHelper;
class AutoConnectMgr;
class NearbyNodeMgr;
class LogReporter;
class RegistryNodeKey;

// The composition root: creates every process-wide manager once, wires them
// together and runs start-up in its fixed order. Every manager exists from
// construction on; init() only runs the start-up steps. Tests build their
// own with fake platform services, which must outlive the application.
class Application
{
public:
    Application(PlatformServices platform, AppOptions options);
    // Stops the node's server first, so that no request reaches a manager
    // that is already gone.
    ~Application();

    // Start-up in its fixed order; the node server is not started here.
    QCoro::Task<> init();
    // Empties the cache folder: files and links, folders only when empty.
    // Throws at the first entry that cannot be deleted.
    void clearCache();

    const AppOptions& options() const { return m_options; }
    const AppConfig& config() const { return m_config; }
    AppPathMgr& paths() { return *m_paths; }
    SharePreferenceUtils& prefs() { return *m_prefs; }
    Logger& logger() { return *m_logger; }
    SPHelper& spHelper() { return *m_spHelper; }
    EnvConfig& envConfig() { return *m_envConfig; }
    NetWorkConnectivityMgr& connectivityMgr() { return *m_connectivityMgr; }
    NetworkInterfaces& networkInterfaces() { return *m_platform.networkInterfaces; }
    NodePwdMgr& nodePwdMgr() { return *m_nodePwdMgr; }
    SaveDirMgr& saveDirMgr() { return *m_saveDirMgr; }
    FileMgr& fileMgr() { return *m_fileMgr; }
    LocalFileThumbMgr& localFileThumbMgr() { return *m_localFileThumbMgr; }
    FileNamedMgr& fileNamedMgr() { return *m_fileNamedMgr; }
    SelfTransferNode& selfNode() { return *m_selfNode; }
    TransferNodeMgr& nodeMgr() { return *m_nodeMgr; }
    ShareClipBoardMgr& shareClipBoardMgr() { return *m_shareClipBoardMgr; }
    NodeQuaymoverMgrs& transferMgrs() { return *m_transferMgrs; }
    AppHttpHelper& vendor() { return *m_appHttpHelper; }
    LogReporter& logReporter() { return *m_logReporter; }
    AutoConnectMgr& autoConnectMgr() { return *m_autoConnectMgr; }
    NearbyNodeMgr& nearbyMgr() { return *m_nearbyMgr; }
    PeerTlsPins& peerTlsPins() { return *m_peerTlsPins; }
    // The own certificate's SHA-256 as lower-case hex; "" without one.
    QString tlsFingerprint() const { return m_tlsFingerprint; }
    Clock& clock() { return *m_platform.clock; }
    // "Start with the session"; none without the platform's autostart.
    AutostartSetting* autostartSetting() { return m_autostartSetting.get(); }
    const PlatformServices& platform() const { return m_platform; }

    QString appName() const { return QStringLiteral("quaymover"); }
    QString installationId() const { return m_installationId; }
    QString deviceName() const { return m_deviceName; }

    static constexpr quint32 kDefaultAppBarColor = 0xFF556FFE;
    static constexpr quint32 kDefaultPageBackgroundColor = 0xFFEFEEEE;

    // What every call to a peer needs; all three live as long as the process.
    NodeCallContext callContext();

private:
    void readIdentity();
    void createNode();

    PlatformServices m_platform;
    AppOptions m_options;
    std::unique_ptr<NetworkInterfaces> m_ownInterfaces;
    std::unique_ptr<Connectivity> m_ownConnectivity;
    std::unique_ptr<AppPathMgr> m_paths;
    AppConfig m_config;
    std::unique_ptr<SharePreferenceUtils> m_prefs;
    std::unique_ptr<AppUuidUtils> m_appUuid;
    std::unique_ptr<Logger> m_logger;
    std::unique_ptr<SPHelper> m_spHelper;
    std::unique_ptr<EnvConfig> m_envConfig;
    std::unique_ptr<NetWorkConnectivityMgr> m_connectivityMgr;
    std::unique_ptr<NodePwdMgr> m_nodePwdMgr;
    std::unique_ptr<QuaymoverMgr> m_quaymoverMgr;
    std::unique_ptr<SaveDirMgr> m_saveDirMgr;
    std::unique_ptr<FileMgr> m_fileMgr;
    std::unique_ptr<FileNamedMgr> m_fileNamedMgr;
    std::unique_ptr<LocalFileThumbMgr> m_localFileThumbMgr;
    std::unique_ptr<HttpClients> m_httpClients;
    std::unique_ptr<PeerTlsPins> m_peerTlsPins;
    QString m_tlsFingerprint;
    std::unique_ptr<FileTransferClient> m_fileTransferClient;
    std::unique_ptr<NodeClient> m_nodeClient;
    std::unique_ptr<SelfTransferNode> m_selfNode;
    std::unique_ptr<TransferNodeMgr> m_nodeMgr;
    std::unique_ptr<NodeRoutes> m_nodeRoutes;
    std::unique_ptr<ShareClipBoardMgr> m_shareClipBoardMgr;
    // Declared first: the managers' items record into it to the end.
    std::unique_ptr<TransferHistory> m_transferHistory;
    std::unique_ptr<IncomingUploads> m_incomingUploads;
    std::unique_ptr<NodeQuaymoverMgrs> m_transferMgrs;
    std::unique_ptr<FileMgrRouters> m_fileMgrRouters;
    std::unique_ptr<AutostartSetting> m_autostartSetting;
    std::unique_ptr<RegistryNodeKey> m_registryNodeKey;
    std::unique_ptr<AppHttpHelper> m_appHttpHelper;
    std::unique_ptr<LogReporter> m_logReporter;
    std::unique_ptr<AutoConnectMgr> m_autoConnectMgr;
    std::unique_ptr<NearbyNodeMgr> m_nearbyMgr;
    QString m_installationId;
    QString m_deviceName;
};
