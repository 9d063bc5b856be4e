/*
 * Queues error and crash reports in memory and posts them as JSON batches. Each new report goes
 * through queue(), which starts upload(); that coroutine drains the list until it is empty or a
 * send fails. Until init() has filled in the fields naming this machine and application, reports
 * only wait. The list and the two flags carry no lock, and upload() gives up control only while a
 * batch is being sent.
 */
#include "vendor/logreporter.h"

#include "core/appcommonutils.h"
#include "core/errorreporter.h"
#include "core/logutils.h"
#include "platform/clock.h"
#include "vendor/apphttphelper.h"

nlohmann::ordered_json LogReportBean::toJson() const
{
    nlohmann::ordered_json json;
    json["logTimeMs"] = logTimeMs;
    json["logType"] = logType.toStdString();
    json["logContent"] = logContent.toStdString();
    json["userId"] = userId.toStdString();
    json["appVersion"] = appVersion.toStdString();
    return json;
}

LogReporter::LogReporter(AppHttpHelper& http, const Clock& clock)
    : m_http(http)
    , m_clock(clock)
{
}

void LogReporter::init(QString installationId, QString versionName, QString versionCode)
{
    m_platformType = AppCommonUtils::osName();
    // How the log service names this application.
    m_appId = QStringLiteral("zx");
    LogUtils::d(QStringLiteral("pre init getSystemInfo model"));
    m_systemInfo = AppCommonUtils::getSystemInfo();
    m_deviceModel = AppCommonUtils::getDeviceModel();
    m_appUuid = std::move(installationId);
    m_appVersion = versionName + QLatin1Char('(') + versionCode + QLatin1Char(')');
    // Set after the fields above, since upload() returns at once while this is false and copies
    // those fields into the body.
    m_inited = true;
    startDetached(upload()); // reports made before init go out now, without holding up start-up
}

void LogReporter::reportError(QString content)
{
    queue(QStringLiteral("error"), std::move(content));
}

void LogReporter::reportCrash(QString content)
{
    queue(QStringLiteral("crash"), std::move(content));
}

void LogReporter::queue(QString type, QString content)
{
    if (!m_http.isAppApiConfigured())
        return;
    m_pending.append(
        LogReportBean { m_clock.nowMs(), std::move(type), std::move(content), QString(), m_appVersion });
    // With 201 waiting, one report is removed from the front, where the oldest stand.
    if (m_pending.size() > kMaxPending)
        m_pending.remove(0, m_pending.size() - kMaxPending);
    startDetached(upload()); // the reporter never waits for the service
}

QCoro::Task<> LogReporter::upload()
{
    if (!m_inited) {
        LogUtils::d(QStringLiteral("还未初始化"));
        co_return;
    }
    // The running upload looks at m_pending again after a successful send, so it also takes the
    // report that led here.
    if (m_uploading) {
        LogUtils::e(QStringLiteral("正在上传中"));
        co_return;
    }
    // No suspension lies between the test above and this line, so two uploads cannot both pass.
    m_uploading = true;
    LogUtils::d(QStringLiteral("开始上传"));
    while (!m_pending.isEmpty()) {
        QList<LogReportBean> batch;
        // Reports queued during the send land in the emptied list, apart from the batch in flight.
        batch.swap(m_pending);
        nlohmann::ordered_json logs = nlohmann::ordered_json::array();
        for (const LogReportBean& report : batch)
            logs.push_back(report.toJson());
        nlohmann::ordered_json body;
        body["appId"] = m_appId.toStdString();
        body["platformType"] = m_platformType.toStdString();
        body["appUuid"] = m_appUuid.toStdString();
        body["deviceModel"] = m_deviceModel.toStdString();
        body["systemInfo"] = m_systemInfo.toStdString();
        body["logs"] = std::move(logs);
        // This copy lives in the coroutine's frame, so it can still be asked once the reporter is
        // gone.
        const std::weak_ptr<int> alive = m_life;
        const bool sent = co_await m_http.sendLogReport(std::move(body));
        // The application may have been torn down during the upload.
        if (alive.expired())
            co_return;
        if (!sent) {
            // Keeps the order by age: a failed batch A, B with C queued meanwhile becomes A, B, C.
            m_pending = batch + m_pending;
            LogUtils::d(QStringLiteral("report fail log size = %1").arg(m_pending.size()));
            break;
        }
    }
    LogUtils::d(QStringLiteral("上传结束"));
    m_uploading = false;
}
