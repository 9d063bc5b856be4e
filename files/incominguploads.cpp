/*
 * Manages the files that hold partly received uploads, all in one folder and named by digests of
 * their key. pathFor() leads to the file and held() tells how much of it is there. A writer gets a
 * ticket from claim(), can test it with holds(), marks the final step with startLanding() and
 * gives the file up with release(). The clean-up methods leave claimed files alone.
 */
#include "files/incominguploads.h"

#include "platform/clock.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {
constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;
const QString kSuffix = QStringLiteral(".upload");
}

bool IncomingUploads::Key::isValid() const
{
    // Lower case only: the digits go into the version digest as text, so the same hash in upper
    // case would lead to another file. A size of 0 is valid.
    static const QByteArray hexDigits = "0123456789abcdef";
    const bool hex = sha256.size() == 64
        && std::all_of(sha256.begin(), sha256.end(), [](char c) { return hexDigits.contains(c); });
    return hex && size >= 0 && !fromUuid.isEmpty() && fromUuid.size() <= 64 && !dirUri.isEmpty()
        && !fileName.isEmpty();
}

IncomingUploads::IncomingUploads(QString folder, const Clock& clock)
    : m_folder(std::move(folder))
    , m_clock(clock)
{
}

namespace {
// Digests of the key: any name a peer sends maps to one plain, hidden file
// name of a fixed length. The first part names the sender and the place,
// the second the file's version.
QString placePrefix(const IncomingUploads::Key& key)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    // The zero byte closes each part, so that "ab", "c" and "a", "bc" do not give the same digest.
    for (const QString& part : { key.fromUuid, key.dirUri, key.fileName })
        digest.addData(part.toUtf8() + '\0');
    return QLatin1Char('.') + QString::fromLatin1(digest.result().toHex().left(32)) + QLatin1Char('-');
}
}

QString IncomingUploads::pathFor(const Key& key) const
{
    const QByteArray version = QCryptographicHash::hash(
        QByteArray::number(key.size) + '\0' + key.sha256, QCryptographicHash::Sha256);
    // Comes to 73 characters: a dot, 32 digits, a dash, 32 digits and the 7 of the suffix.
    return QDir(m_folder).filePath(
        placePrefix(key) + QString::fromLatin1(version.toHex().left(32)) + kSuffix);
}

int IncomingUploads::dropOtherVersions(const Key& key) const
{
    const QString keep = QFileInfo(pathFor(key)).fileName();
    int removed = 0;
    QDir folder(m_folder);
    // The prefix matches what the same sender kept for the same place, whatever the version. The
    // names start with a dot, so without the Hidden filter none would be found on Unix.
    for (const QString& name :
        folder.entryList({ placePrefix(key) + QLatin1Char('*') }, QDir::Files | QDir::Hidden)) {
        if (name != keep && !m_claims.contains(name) && folder.remove(name))
            ++removed;
    }
    return removed;
}

qint64 IncomingUploads::held(const Key& key) const
{
    const QFileInfo file(pathFor(key));
    // A missing file counts as 0 bytes, just like an empty one.
    return file.isFile() ? file.size() : 0;
}

// The latest claim wins: if ticket 7 holds the file and a second writer gets 8, holds() turns
// false for 7. Once the holder is landing, further claims get none until it releases.
std::optional<quint64> IncomingUploads::claim(const QString& path)
{
    Claim& claim = m_claims[QFileInfo(path).fileName()];
    if (claim.landing)
        return std::nullopt;
    claim.ticket = ++m_lastTicket;
    return claim.ticket;
}

bool IncomingUploads::holds(const QString& path, quint64 ticket) const
{
    const auto it = m_claims.constFind(QFileInfo(path).fileName());
    return it != m_claims.cend() && it->ticket == ticket;
}

// Only the current ticket can do this; a writer that was replaced gets false and must not go on to
// land the file.
bool IncomingUploads::startLanding(const QString& path, quint64 ticket)
{
    const auto it = m_claims.find(QFileInfo(path).fileName());
    if (it == m_claims.end() || it->ticket != ticket)
        return false;
    it->landing = true;
    return true;
}

void IncomingUploads::release(const QString& path, quint64 ticket)
{
    const auto it = m_claims.find(QFileInfo(path).fileName());
    // An outdated ticket changes nothing, so a replaced writer that ends late does not remove its
    // successor's claim.
    if (it != m_claims.end() && it->ticket == ticket)
        m_claims.erase(it);
}

int IncomingUploads::clearStale() const
{
    const qint64 oldestMs = m_clock.nowMs() - kMaxIdleDays * kDayMs;
    int removed = 0;
    QDir folder(m_folder);
    for (const QFileInfo& file :
        folder.entryInfoList({ QLatin1Char('*') + kSuffix }, QDir::Files | QDir::Hidden)) {
        // A file whose age is exactly the limit is kept; only older ones go.
        if (m_claims.contains(file.fileName()) || file.lastModified().toMSecsSinceEpoch() >= oldestMs)
            continue;
        if (QFile::remove(file.absoluteFilePath()))
            ++removed;
    }
    return removed;
}
