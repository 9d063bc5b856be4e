/*
 * Sends JSON calls to the vendor's services and turns the answers into typed results. Calls to the
 * web API build a body and go through postJson(), which skips them when no service is configured,
 * posts the body, reads the envelope and applies the given data reader. Package downloads and log
 * reports go around it, each with a client of its own, because the first needs no receive limit
 * and the second has another base address. Clients are made on first use and add to one shared
 * count of requests.
 */
#include "vendor/apphttphelper.h"

#include "core/appcommonutils.h"
#include "core/appconfig.h"
#include "core/envconfig.h"
#include "core/logutils.h"
#include "http/client/clienthelper.h"
#include "peers/envelopeanswer.h"
#include "peers/httpcalls.h"
#include "platform/clock.h"

namespace {
const QString kGetUpdateInfoPath = QStringLiteral("/appupdate/getUpdateInfo");
const QString kUpdateNodeInfoPath = QStringLiteral("/quaymover/updateNodeInfo");
const QString kGetNodeInfoListPath = QStringLiteral("/quaymover/getNodeInfoList");
const QString kFeedbackPath = QStringLiteral("/logans/feedback/report");
const QString kLogReportPath = QStringLiteral("/log/logReport");
// The feedback's product type at the service.
constexpr int kFeedbackProductType = 5;

const HttpCallPolicy kVendorPolicy { AppHttpHelper::kNetworkError, QStringLiteral("vendor answer: "), true };

// A missing key and a value of another type look the same to the caller: none.
std::optional<QString> stringAt(const nlohmann::ordered_json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}
}

std::optional<UpdateInfoRes> UpdateInfoRes::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const std::optional<QString> url = stringAt(json, "url");
    const std::optional<QString> infos = stringAt(json, "infos");
    const auto force = json.find("forceUpdate");
    if (!url || !infos || force == json.end() || !force->is_boolean())
        return std::nullopt;
    // url, infos and forceUpdate are required, and one missing or mistyped field voids the whole
    // answer. sha256 may be absent and then stays empty.
    return UpdateInfoRes { *url, *infos, force->get<bool>(), stringAt(json, "sha256") };
}

AppHttpHelper::AppHttpHelper(const AppConfig& config, const EnvConfig& env, const Clock& clock,
    QString installationId, NodeKey nodeKey, VendorTimeouts timeouts)
    : m_config(config)
    , m_env(env)
    , m_clock(clock)
    , m_installationId(std::move(installationId))
    , m_nodeKey(std::move(nodeKey))
    , m_timeouts(timeouts)
{
}

AppHttpHelper::~AppHttpHelper() = default;

bool AppHttpHelper::isConfigured() const
{
    return AppConfig::isServiceConfigured(m_config.webApiBaseUrl);
}

bool AppHttpHelper::isAppApiConfigured() const
{
    return AppConfig::isServiceConfigured(m_config.appBaseUrl);
}

// baseUrl and receiveTimeout take effect only when the instance is first made; later calls get the
// existing client whatever they pass. Each instance therefore has to be used with the same values
// throughout.
HttpClient& AppHttpHelper::client(
    std::unique_ptr<HttpClient>& instance, const QString& baseUrl, int receiveTimeout)
{
    if (!instance) {
        // The hook counts through this, so the client must not outlive the helper.
        instance = std::make_unique<HttpClient>(HttpClientOptions { .baseUrl = baseUrl,
                                                    .cTimeout = m_timeouts.connect,
                                                    .rTimeout = receiveTimeout,
                                                    .sTimeout = m_timeouts.send },
            [this](HttpClientRequest&) { ++m_sentRequests; });
    }
    return *instance;
}

// Stands in for an answer when nothing is sent: code -1 with kNotConfigured as the message, and a
// debug line naming the path.
QCoro::Task<HttpResult<QString>> AppHttpHelper::skipped(QString path) const
{
    LogUtils::d(QStringLiteral("no vendor service configured, skipped ") + path);
    co_return HttpResult<QString> { -1, QString(), kNotConfigured, std::nullopt };
}

// Path, body and reader are taken by value: a coroutine keeps such parameters in its frame, so
// they remain valid while it waits for the answer.
template <typename T>
QCoro::Task<HttpResult<T>> AppHttpHelper::postJson(QString path, nlohmann::ordered_json body,
    std::function<std::optional<T>(const nlohmann::ordered_json&)> readData)
{
    if (!isConfigured()) {
        const HttpResult<QString> skip = co_await skipped(path);
        // Changes the result's type only because the caller expects a T; there is no data to
        // convert.
        co_return skip.template withoutData<T>();
    }
    const HttpOutcome outcome = co_await client(m_vendorClient, m_config.webApiBaseUrl, m_timeouts.receive)
                                    .send(HttpClientRequest::postJson(path, body));
    co_return HttpHelper::toHttpResult<T>(EnvelopeAnswer::read(outcome), kVendorPolicy, readData);
}

QCoro::Task<HttpResult<UpdateInfoRes>> AppHttpHelper::getUpdateInfo(QString platform, QString versionCode)
{
    // ordered_json writes the keys in the order they are set here.
    nlohmann::ordered_json body;
    // toStdString() yields UTF-8, the encoding the JSON library expects in its strings.
    body["appId"] = m_config.appId.toStdString();
    body["platform"] = platform.toStdString();
    body["versionCode"] = versionCode.toStdString();
    co_return co_await postJson<UpdateInfoRes>(kGetUpdateInfoPath, std::move(body), &UpdateInfoRes::fromJson);
}

QCoro::Task<HttpResult<QString>> AppHttpHelper::downloadPkg(QString url, QString savePath)
{
    // The address came from the service's own answer, so no check here. A
    // package may take long: no limit on receiving it.
    const HttpOutcome outcome = co_await client(m_downloadClient, m_config.webApiBaseUrl, 0)
                                    .download(HttpClientRequest::get(url), savePath);
    // Success is reported as 200 with no data; the file itself is at savePath, which the caller
    // already knows.
    if (outcome.ok())
        co_return HttpResult<QString> { 200, QString(), QString(), std::nullopt };
    // Transport errors keep their own mapping. Any other failure becomes -1 with one general
    // message, and its details go only to the log.
    if (outcome.error->isTransport()) {
        LogUtils::e(outcome.error->text);
        co_return ClientHelper::wrapTransportError(*outcome.error);
    }
    LogUtils::e(QStringLiteral("下载失败 ") + outcome.error->text);
    co_return HttpResult<QString> { -1, QString(), QStringLiteral("发送失败"), std::nullopt };
}

QCoro::Task<HttpResult<QString>> AppHttpHelper::updateNodeInfo(QString ip, qint64 port)
{
    // postJson() checks this as well; checking first avoids asking for the node key when nothing
    // will be sent.
    if (!isConfigured())
        co_return co_await skipped(kUpdateNodeInfoPath);
    nlohmann::ordered_json body;
    body["nodeUuid"] = m_installationId.toStdString();
    body["ipAddress"] = ip.toStdString();
    body["port"] = port;
    body["updateTimeMs"] = m_clock.nowMs();
    body["userId"] = "";
    // Proves to the registry that this node owns its record.
    body["nodeKey"] = m_nodeKey().toStdString();
    co_return co_await postJson<QString>(kUpdateNodeInfoPath, std::move(body), &HttpHelper::noData);
}

QCoro::Task<HttpResult<QList<GetNodeInfoListResItem>>> AppHttpHelper::getNodeInfoList(QStringList uuids)
{
    // Made an array explicitly: a default JSON value is null, so an empty uuid list would
    // otherwise go out as null instead of [].
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString& uuid : uuids)
        list.push_back(uuid.toStdString());
    nlohmann::ordered_json body;
    body["nodeUuidList"] = std::move(list);
    co_return co_await postJson<QList<GetNodeInfoListResItem>>(kGetNodeInfoListPath, std::move(body),
        HttpHelper::listReader<GetNodeInfoListResItem>(&GetNodeInfoListResItem::fromJson));
}

QCoro::Task<HttpResult<QString>> AppHttpHelper::reportFeedback(QString content, QString email)
{
    nlohmann::ordered_json body;
    body["appId"] = m_config.appId.toStdString();
    body["pType"] = kFeedbackProductType;
    body["appUuid"] = m_installationId.toStdString();
    body["versionCode"] = m_env.versionCode().toStdString();
    body["content"] = content.toStdString();
    // The time comes from the injected clock, in milliseconds, like updateTimeMs in
    // updateNodeInfo().
    body["reportTimeMs"] = m_clock.nowMs();
    body["emailAddr"] = email.toStdString();
    body["systemInfo"] = AppCommonUtils::getSystemInfo().toStdString();
    body["userId"] = "";
    co_return co_await postJson<QString>(kFeedbackPath, std::move(body), &HttpHelper::noData);
}

QCoro::Task<bool> AppHttpHelper::sendLogReport(nlohmann::ordered_json body)
{
    // Depends on the app address, not the web API one, so log reports can work while the other
    // calls are skipped, and the other way round.
    if (!isAppApiConfigured()) {
        co_await skipped(kLogReportPath);
        co_return false;
    }
    // Needs its own instance, since client() would otherwise return one bound to the web API's
    // address.
    const HttpOutcome outcome = co_await client(m_logReportClient, m_config.appBaseUrl, m_timeouts.receive)
                                    .send(HttpClientRequest::postJson(kLogReportPath, body));
    const EnvelopeAnswer answer = EnvelopeAnswer::read(outcome);
    // Both tests are needed: the answer must be a readable envelope, and the code inside it must
    // be 200.
    if (answer.kind == EnvelopeAnswer::Kind::Envelope && answer.code == 200)
        co_return true;
    // The caller learns only that it failed; the reason, if there is one, goes to the debug log.
    if (!answer.errorText.isEmpty())
        LogUtils::d(answer.errorText);
    co_return false;
}
