#pragma once

#include "files/filetransferclient.h"
#include "files/transferhistory.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string_view>

// One file fetched from a peer so that a break costs only what is left and
// what arrives is what the peer holds. The content goes to a hidden part
// file beside the target that outlives a failed run; the next run goes on
// from its end as long as the peer still has the same version of the file,
// and starts over otherwise. Once complete it is checked against the peer's
// SHA-256 and only then takes the target's name. A peer without these calls
// gets the plain whole-file download, with nothing kept on failure.
class VerifiedDownload
{
public:
    // Told once the answer's version is known; startedOver when the kept
    // bytes belonged to another version of the file and were dropped.
    using VersionNote = std::function<void(bool startedOver)>;

    explicit VerifiedDownload(QString targetPath);
    // Goes on with a part file kept by an earlier run, of the version `etag`.
    VerifiedDownload(QString targetPath, QString partPath, QByteArray etag);

    // `size` is the file's size as the peer listed it; -1 when not known.
    QCoro::Task<HttpResult<QString>> run(FileTransferClient& client, TransferNode node, FileUri uri,
        qint64 size, CancelToken cancelToken, ProgressCallback onReceive, VersionNote onVersion = {});
    // Removes the part file and forgets the version it belonged to.
    void discard();

    const QString& targetPath() const { return m_targetPath; }
    const QString& partPath() const { return m_partPath; }
    // The peer's version the part holds bytes of; "" while none.
    const QByteArray& version() const { return m_etag; }
    // What a kept transfer item needs to go on with this part: its file,
    // its target and the peer's version it holds.
    void describe(TransferHistory::Entry& entry) const;
    // The download a kept item goes on with; none when it kept no part.
    static std::optional<VerifiedDownload> resumed(const TransferHistory::Entry& entry);

    // Names (UTF-8) of part files, which listings leave out.
    static bool isPartName(std::string_view name);

private:
    // Lands the complete part file on the target when it matches the peer's
    // hash; the failure otherwise.
    QCoro::Task<HttpResult<QString>> verifyAndCommit(
        FileTransferClient& client, TransferNode node, FileUri uri);

    QString m_targetPath;
    QString m_partPath;
    QByteArray m_etag;
};
