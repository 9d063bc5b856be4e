#pragma once

#include "http/client/httpclient.h"
#include "http/client/httpresult.h"
#include "peers/noderegistry.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

struct AppConfig;
class Clock;
class EnvConfig;

// The data of a positive update answer.
struct UpdateInfoRes
{
    QString url;
    QString infos;
    bool forceUpdate = false;
    // Lower-case hex digest of the package, when the service names it.
    std::optional<QString> sha256;

    // Requires "url", "infos" and "forceUpdate" with their types.
    static std::optional<UpdateInfoRes> fromJson(const nlohmann::ordered_json& json);
};

// Milliseconds; every vendor call is bounded by all three, except that an
// installer download has no limit on receiving.
struct VendorTimeouts
{
    int connect = 45000;
    int send = 45000;
    int receive = 45000;
};

// The calls to the vendor's web service. A call whose service address is
// not configured (the built-in addresses cannot resolve) is skipped at
// once with a log line: nothing leaves the machine unless a service was
// set up. No call throws or retries; every failure is a result.
class AppHttpHelper : public NodeRegistry
{
public:
    using NodeKey = std::function<QString()>;
    AppHttpHelper(const AppConfig& config, const EnvConfig& env, const Clock& clock, QString installationId,
        NodeKey nodeKey, VendorTimeouts timeouts = {});
    ~AppHttpHelper() override;

    // The web API: registry, update check, feedback.
    bool isConfigured() const override;
    // The application API: log reports.
    bool isAppApiConfigured() const;

    QCoro::Task<HttpResult<UpdateInfoRes>> getUpdateInfo(QString platform, QString versionCode);
    QCoro::Task<HttpResult<QString>> downloadPkg(QString url, QString savePath);
    QCoro::Task<HttpResult<QString>> updateNodeInfo(QString ip, qint64 port) override;
    QCoro::Task<HttpResult<QList<GetNodeInfoListResItem>>> getNodeInfoList(QStringList uuids) override;
    QCoro::Task<HttpResult<QString>> reportFeedback(QString content, QString email);
    // One batch of log reports; true when the service took it.
    QCoro::Task<bool> sendLogReport(nlohmann::ordered_json body);

    // Requests that went out on any vendor client.
    qint64 sentRequests() const { return m_sentRequests; }

    inline static const QString kNetworkError = QStringLiteral("网络错误");
    inline static const QString kNotConfigured = QStringLiteral("未配置服务");

private:
    HttpClient& client(std::unique_ptr<HttpClient>& instance, const QString& baseUrl, int receiveTimeout);
    QCoro::Task<HttpResult<QString>> skipped(QString path) const;
    template <typename T>
    QCoro::Task<HttpResult<T>> postJson(QString path, nlohmann::ordered_json body,
        std::function<std::optional<T>(const nlohmann::ordered_json&)> readData);

    const AppConfig& m_config;
    const EnvConfig& m_env;
    const Clock& m_clock;
    QString m_installationId;
    NodeKey m_nodeKey;
    VendorTimeouts m_timeouts;
    std::unique_ptr<HttpClient> m_vendorClient;
    std::unique_ptr<HttpClient> m_downloadClient;
    std::unique_ptr<HttpClient> m_logReportClient;
    qint64 m_sentRequests = 0;
};
