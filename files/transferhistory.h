#pragma once

#include "files/transferfailure.h"

#include <QList>
#include <QString>

#include <optional>

// The transfer list's finished entries, kept across restarts in an SQLite
// file of the data folder: the newest kMaxEntries, written once as each
// item ends (never per chunk). A file that cannot be opened leaves the
// list in memory only, as before.
class TransferHistory
{
public:
    static constexpr int kSchemaVersion = 1;
    static constexpr int kMaxEntries = 1000;

    struct Entry
    {
        qint64 id = 0; // 0 until stored
        QString peerUuid;
        QString peerName;
        QString peerAddress;
        enum class Kind { Download, Upload, Receive, FolderDownload, FolderUpload };
        Kind kind = Kind::Download;
        QString localPath;
        qint64 done = 0;
        qint64 total = 0;
        // The item's outcome: arrived, or failed for `failure`.
        bool arrived = false;
        TransferFailure failure = TransferFailure::None;
        QString failureDetail;
        int fileCount = 0;
        int filesDone = 0;
        qint64 createdMs = 0;
        qint64 startedMs = 0;
        qint64 finishedMs = 0;
    };

    TransferHistory();
    ~TransferHistory();
    TransferHistory(const TransferHistory&) = delete;
    TransferHistory& operator=(const TransferHistory&) = delete;

    bool open(const QString& filePath, QString* errorText = nullptr);
    bool isOpen() const { return m_open; }

    // Stores the entry (a new one gets its id), then drops the oldest past
    // kMaxEntries. The id, or none when the write failed.
    std::optional<qint64> save(Entry entry);
    void remove(qint64 id);
    void clear();
    // Oldest first.
    QList<Entry> load() const;

private:
    QString m_connectionName;
    bool m_open = false;
};
