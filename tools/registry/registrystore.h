#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSqlQuery;

// What the registry keeps, in one SQLite file through Qt SQL: node
// addresses, error reports and feedback. The schema's version is the file's
// user_version; opening a file brings it up to the current version. Values
// reach SQL only as bound parameters.
//
// Reports (error reports and feedback) come from anybody, so their stored
// size is capped: past the cap the oldest are dropped. Node records are one
// small row per node; they are dropped only when the service asks, by age.
class RegistryStore
{
public:
    static constexpr int kSchemaVersion = 3;
    static constexpr qint64 kDefaultMaxReportBytes = 256LL * 1024 * 1024;

    struct NodeRecord
    {
        QString nodeUuid;
        QString ipAddress;
        int port = 0;
        qint64 updateTimeMs = 0;
        QString userId;
    };

    enum class UpdateOutcome { Stored, KeyMismatch, Failed };

    struct LogReport
    {
        QString appId;
        QString platformType;
        QString appUuid;
        QString deviceModel;
        QString systemInfo;
    };
    struct LogEntry
    {
        qint64 logTimeMs = 0;
        QString logType;
        QString logContent;
        QString userId;
        QString appVersion;
    };

    struct Feedback
    {
        QString appId;
        qint64 pType = 0;
        QString appUuid;
        QString versionCode;
        QString content;
        qint64 reportTimeMs = 0;
        QString emailAddr;
        QString systemInfo;
        QString userId;
    };

    RegistryStore();
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // Opens (creating when missing) the database file and migrates it. False
    // with the reason when it cannot be used, also when it was written by a
    // newer schema than this program knows.
    bool open(const QString& filePath, QString* errorText = nullptr);
    int schemaVersion() const;

    // Stores or replaces the record. A record first stored with a key hash
    // is replaced only by an update carrying the same hash; one stored
    // without takes the hash of the first update that brings one.
    UpdateOutcome updateNode(
        const NodeRecord& record, const std::optional<QString>& keyHash, qint64 receivedMs);
    // The records of those ids that are known, in the order asked, each once.
    std::optional<QList<NodeRecord>> findNodes(const QStringList& nodeUuids);
    // Whether a record of that id is stored; nullopt when the database failed.
    std::optional<bool> hasNode(const QString& nodeUuid) const;
    // Drops the node records last received before that time, keys and all.
    bool dropNodesBefore(qint64 cutoffMs);

    bool addLogReport(const LogReport& report, const QList<LogEntry>& entries, qint64 receivedMs);
    bool addFeedback(const Feedback& feedback, qint64 receivedMs);

    // The cap on the reports' size (UTF-8 bytes of their text and a fixed
    // amount a row; the file takes up to about a third more). Set before
    // open() so that opening trims to it; set later, it trims at once.
    void setMaxReportBytes(qint64 bytes);
    qint64 reportBytes() const { return m_reportBytes; }
    // Drops the reports received before that time.
    bool dropReportsBefore(qint64 cutoffMs);

private:
    std::optional<qint64> countReportBytes() const;
    void keepUnderCap();
    bool dropReportsUpTo(qint64 lastMs);

    QString m_connectionName;
    std::unique_ptr<QSqlQuery> m_lookup;
    qint64 m_maxReportBytes = kDefaultMaxReportBytes;
    qint64 m_reportBytes = 0;
};
