/*
 * Keeps a table of random names, each standing for a file and the authorisation it was issued
 * under. issue() adds an entry and use() checks and renews one; both drop expired entries first,
 * so no timer is needed.
 */
#include "web/downloadtickets.h"

#include "platform/clock.h"

#include <QRandomGenerator>

DownloadTickets::DownloadTickets(const Clock& clock)
    : m_clock(clock)
{
}

QString DownloadTickets::issue(QString uri, nlohmann::ordered_json apiAuth)
{
    const qint64 now = m_clock.nowMs();
    dropExpired(now);
    if (m_entries.size() >= kMaxTickets) {
        // The oldest goes first.
        auto oldest = m_entries.begin();
        // The hash has no order by age, so the whole table is searched for the smallest last use.
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->lastUseMs < oldest->lastUseMs)
                oldest = it;
        }
        m_entries.erase(oldest);
    }
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QString name
        = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof(words))
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    m_entries.insert(name, Entry { Ticket { std::move(uri), std::move(apiAuth) }, now, std::nullopt });
    return name;
}

std::optional<DownloadTickets::Ticket> DownloadTickets::use(
    const QString& name, const QHostAddress& from, bool continues)
{
    const qint64 now = m_clock.nowMs();
    dropExpired(now);
    const auto it = m_entries.find(name);
    if (it == m_entries.end())
        return std::nullopt;
    // A fresh ticket passes with or without a range; a taken one needs both a range and the same
    // address.
    if (it->takenBy && (!continues || *it->takenBy != from))
        return std::nullopt;
    it->takenBy = from;
    it->lastUseMs = now;
    return it->ticket;
}

void DownloadTickets::dropExpired(qint64 nowMs)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // An unused ticket issued at 0 ms is gone at 60000 ms; once taken, each use restarts a
        // 30-minute span.
        const qint64 lifetime = it->takenBy ? kIdleLifetimeMs : kUnusedLifetimeMs;
        if (nowMs - it->lastUseMs >= lifetime)
            it = m_entries.erase(it);
        else
            ++it;
    }
}
