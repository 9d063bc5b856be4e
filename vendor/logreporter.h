#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include <memory>

class AppHttpHelper;
class Clock;

// One error or crash report.
struct LogReportBean
{
    qint64 logTimeMs = 0;
    QString logType; // "error" or "crash"
    QString logContent;
    QString userId;
    QString appVersion; // name(code), such as 1.2.6(18)

    nlohmann::ordered_json toJson() const;
};

// Sends error and crash reports to the vendor's application API in
// batches, one upload at a time. Reports live in memory only; while no
// service is configured none is kept or sent.
class LogReporter
{
public:
    LogReporter(AppHttpHelper& http, const Clock& clock);

    // After the log is ready; sends what was reported before.
    void init(QString installationId, QString versionName, QString versionCode);
    void reportError(QString content);
    void reportCrash(QString content);

    const QList<LogReportBean>& pending() const { return m_pending; }
    bool uploading() const { return m_uploading; }

    // The oldest reports are dropped beyond this many waiting.
    static constexpr qsizetype kMaxPending = 200;

private:
    void queue(QString type, QString content);
    QCoro::Task<> upload();

    AppHttpHelper& m_http;
    const Clock& m_clock;
    QString m_appId;
    QString m_platformType;
    QString m_systemInfo;
    QString m_deviceModel;
    QString m_appUuid;
    QString m_appVersion;
    bool m_inited = false;
    bool m_uploading = false;
    QList<LogReportBean> m_pending;
    std::shared_ptr<int> m_life = std::make_shared<int>();
};
