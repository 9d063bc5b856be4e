#include "app/application.h"

#include "core/appcommonutils.h"
#include "core/apppathmgr.h"
#include "core/errorreporter.h"
#include "core/envconfig.h"
#include "core/logutils.h"
#include "core/networkconnectivitymgr.h"
#include "core/sharepreferenceutils.h"
#include "platform/clock.h"
#include "platform/connectivity.h"
#include "platform/networkinterfaces.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

Application::Application(PlatformServices platform, AppOptions options)
    : m_platform(platform)
    , m_options(std::move(options))
{
    if (!m_options.interfaces.isEmpty()) {
        QList<NetworkAddressEntry> entries;
        if (!StaticNetworkInterfaces::parse(m_options.interfaces, &entries))
            throw std::invalid_argument("cannot read the interface list " + m_options.interfaces.toStdString());
        // A given interface list says nothing about the real system's
        // connectivity, so the node behaves as if wired.
        m_ownInterfaces = std::make_unique<StaticNetworkInterfaces>(entries);
        m_ownConnectivity = std::make_unique<StaticConnectivity>(ConnectivityState::ethernet);
        m_platform.networkInterfaces = m_ownInterfaces.get();
        m_platform.connectivity = m_ownConnectivity.get();
    }
    m_paths = std::make_unique<AppPathMgr>(m_options.dataDir);
    m_config = AppConfig::load(m_paths->getRootpath() + QStringLiteral("config.json"),
                               QProcessEnvironment::systemEnvironment());
    m_prefs = std::make_unique<SharePreferenceUtils>(m_paths->settingsFilePath());
    m_appUuid = std::make_unique<AppUuidUtils>(*m_prefs);
    m_logger = std::make_unique<Logger>(m_paths->getLogPath(), *m_platform.clock);
    m_spHelper = std::make_unique<SPHelper>(*m_prefs);
    m_envConfig = std::make_unique<EnvConfig>(m_config);
    m_connectivityMgr = std::make_unique<NetWorkConnectivityMgr>(*m_platform.connectivity, *m_platform.clock,
                                                                 NetWorkConnectivityMgr::RestartServer());
}

Application::~Application()
{
    LogUtils::install(nullptr);
}

void Application::initData()
{
    m_installationId = m_appUuid->getAppUuid();
    m_deviceName = m_prefs->getString(SettingsKeys::kDeviceName);
}

QCoro::Task<> Application::init()
{
    initData();
    LogUtils::install(m_logger.get());
    m_logger->init();
    LogUtils::d(QStringLiteral("application  init start"), true);
    LogUtils::d(QStringLiteral("appuuid = ") + m_installationId + QStringLiteral("   baseurl = ")
                + m_envConfig->getAppBaseUrl());
    m_spHelper->preload();
    m_envConfig->initEnvConfig();
    // Not awaited: nothing depends on it; a failure reaches the reporter.
    try {
        clearCache();
    } catch (...) {
        ErrorReporter::reportException(std::current_exception());
    }
    m_connectivityMgr->startMonitor();
    LogUtils::d(QStringLiteral("application init over "), true);
    co_return;
}

void Application::clearCache()
{
    const QFileInfoList entries = QDir(m_paths->getAppCachePath())
                                      .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir().rmdir(entry.absoluteFilePath())
                                                                 : QFile::remove(entry.absoluteFilePath());
        if (!removed)
            throw std::runtime_error("cannot delete " + entry.absoluteFilePath().toStdString());
    }
}
