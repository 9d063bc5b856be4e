#pragma once

#include "files/transferfailure.h"

#include <QList>
#include <QString>

#include <optional>

// The transfer list, kept across restarts in an SQLite file of the data
// folder: the finished entries (the newest kMaxEntries) and the unfinished
// ones with what they need to go on. Entries are written as items start and
// end, and in between at most a few times a second (never per chunk). A file
// that cannot be opened leaves the list in memory only.
class TransferHistory
{
public:
    static constexpr int kSchemaVersion = 2;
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
        // The item's outcome: arrived, or failed for `failure`; Paused
        // while it has not ended.
        bool arrived = false;
        TransferFailure failure = TransferFailure::None;
        QString failureDetail;
        int fileCount = 0;
        int filesDone = 0;
        qint64 createdMs = 0;
        qint64 startedMs = 0;
        qint64 finishedMs = 0;

        // What a download or upload that did not arrive needs to go on;
        // "" for receives and for entries of older builds.
        QString source; // the peer's uri of a download, the local path of an upload
        QString target; // the local folder of a download, the peer's folder uri of an upload
        qint64 size = -1; // as the peer listed it; -1 when not known
        bool replaceExisting = true;
        QString remoteName; // the free name an upload chose on the peer
        QString partPath; // the bytes kept of the file on its way
        QString partTarget; // the file they become
        QByteArray version; // the peer's version of the file they belong to
        bool startedOver = false; // the peer's file changed and it began again

        bool canContinue() const { return !arrived && !source.isEmpty(); }
    };

    TransferHistory();
    ~TransferHistory();
    TransferHistory(const TransferHistory&) = delete;
    TransferHistory& operator=(const TransferHistory&) = delete;

    bool open(const QString& filePath, QString* errorText = nullptr);
    bool isOpen() const { return m_open; }

    // Stores the entry (a new one gets its id), then drops the oldest
    // ended ones past kMaxEntries. The id, or none when the write failed.
    std::optional<qint64> save(Entry entry);
    void remove(qint64 id);
    void clear();
    // Oldest first.
    QList<Entry> load() const;

private:
    QString m_connectionName;
    bool m_open = false;
};
