#include "files/verifieddownload.h"

#include "core/logutils.h"
#include "files/fileerrors.h"
#include "files/filehasher.h"
#include "peers/httpcallpolicy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <filesystem>
#include <system_error>

namespace {
constexpr std::string_view kPartSuffix = ".wharfpart";

HttpResult<QString> failure(QString message)
{
    return { -1, QString(), std::move(message), std::nullopt };
}

// Hidden, distinct per download (two downloads of one name never share a
// part file) and short enough for any file system's name limit.
QString partPathFor(const QString& targetPath)
{
    const QFileInfo target(targetPath);
    const QString name = QStringLiteral(".%1.%2%3")
                             .arg(target.fileName().left(120))
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                             .arg(QLatin1String(kPartSuffix.data(), qsizetype(kPartSuffix.size())));
    return QDir::toNativeSeparators(QDir(target.path()).filePath(name));
}
}

VerifiedDownload::VerifiedDownload(QString targetPath)
    : m_targetPath(std::move(targetPath))
    , m_partPath(partPathFor(m_targetPath))
{
}

VerifiedDownload::VerifiedDownload(QString targetPath, QString partPath, QByteArray etag)
    : m_targetPath(std::move(targetPath))
    , m_partPath(std::move(partPath))
    , m_etag(std::move(etag))
{
}

bool VerifiedDownload::isPartName(std::string_view name)
{
    return name.starts_with('.') && name.ends_with(kPartSuffix);
}

void VerifiedDownload::discard()
{
    QFile::remove(m_partPath);
    m_etag.clear();
}

QCoro::Task<HttpResult<QString>> VerifiedDownload::run(FileTransferClient& client, TransferNode node,
    FileUri uri, qint64 size, CancelToken cancelToken, ProgressCallback onReceive, VersionNote onVersion)
{
    // Bytes of an unknown version cannot be continued safely.
    const qint64 kept = m_etag.isEmpty() ? 0 : QFileInfo(m_partPath).size();
    // Known as soon as the answer begins, so that a kill in the middle
    // still leaves the part's version on record.
    VersionCallback learnt = [this, kept, onVersion = std::move(onVersion)](const QByteArray& etag) {
        const bool startedOver = kept > 0 && etag != m_etag;
        m_etag = etag;
        if (onVersion)
            onVersion(startedOver);
    };
    const ContinuedDownload got = co_await client.downloadUriFrom(
        node, uri, size, m_partPath, kept, m_etag, cancelToken, onReceive, std::move(learnt));
    if (got.notOffered) {
        discard();
        co_return co_await client.downloadUri(node, uri, size, m_targetPath, cancelToken, onReceive);
    }
    // A break before the answer began leaves the part as the version it was.
    if (!got.etag.isEmpty())
        m_etag = got.etag;
    // A cancel keeps the part too: a retry goes on from it, and removing
    // the item from the list removes it.
    if (!got.result.isSuccessful())
        co_return got.result;
    co_return co_await verifyAndCommit(client, std::move(node), std::move(uri));
}

QCoro::Task<HttpResult<QString>> VerifiedDownload::verifyAndCommit(
    FileTransferClient& client, TransferNode node, FileUri uri)
{
    const HttpResult<QString> peerHash = co_await client.getFileHash(std::move(node), std::move(uri));
    const bool peerCanHash = !(peerHash.code == 404 && peerHash.codeText.isEmpty());
    if (peerCanHash) {
        if (!peerHash.isSuccessful() || !peerHash.data) {
            // The answer did not come: the complete part waits for a retry.
            if (peerHash.codeText.isEmpty())
                co_return peerHash;
            LogUtils::e(FileErrors::kVerifyFailed + QLatin1Char(' ') + peerHash.message);
            discard();
            co_return failure(FileErrors::kVerifyFailed);
        }
        const QString part = m_partPath;
        QFuture<std::optional<QByteArray>> hashing
            = QtConcurrent::run([part] { return FileHasher::sha256OfPath(part); });
        const std::optional<QByteArray> ours = co_await hashing;
        if (!ours || QString::fromLatin1(*ours) != peerHash.data->toLower()) {
            LogUtils::e(FileErrors::kVerifyFailed + QLatin1Char(' ') + m_targetPath);
            discard();
            co_return failure(FileErrors::kVerifyFailed);
        }
    }
    // Replaces an older file of that name in one step.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(m_partPath.toStdU16String()),
        std::filesystem::path(m_targetPath.toStdU16String()), error);
    if (error) {
        LogUtils::e(HttpCallWords::kDownloadFailedLog + QString::fromStdString(error.message()));
        discard();
        co_return failure(HttpCallWords::kDownloadFailed);
    }
    m_etag.clear();
    co_return HttpResult<QString> { 200, QString(), QString(), QString() };
}

void VerifiedDownload::describe(TransferHistory::Entry& entry) const
{
    entry.partPath = m_partPath;
    entry.partTarget = m_targetPath;
    entry.version = m_etag;
}

std::optional<VerifiedDownload> VerifiedDownload::resumed(const TransferHistory::Entry& entry)
{
    if (entry.partPath.isEmpty())
        return std::nullopt;
    return VerifiedDownload(entry.partTarget, entry.partPath, entry.version);
}
