#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

class Clock;

// Short-lived permissions to fetch one file by a plain GET, which is all a
// browser's own download manager can send: no header, no body, so no token.
// A ticket is bound to the request token it was issued for; the route checks
// that token again on every use, so a changed password ends it.
//
// The first request takes the ticket for its address. A download manager
// that pauses or lost its connection continues with a range request to the
// same address; those are the only further uses a taken ticket allows.
class DownloadTickets
{
public:
    struct Ticket
    {
        QString uri;
        nlohmann::ordered_json apiAuth;
    };

    explicit DownloadTickets(const Clock& clock);

    // A random name (128 bits, URL-safe) for a fresh ticket.
    QString issue(QString uri, nlohmann::ordered_json apiAuth);
    // The ticket behind the name, if this request may use it.
    std::optional<Ticket> use(const QString& name, const QHostAddress& from, bool continues);

    // Time to start the download after the page asked for it.
    static constexpr qint64 kUnusedLifetimeMs = 60'000;
    // A taken ticket lasts while its download goes on; a pause longer than
    // this needs a new one.
    static constexpr qint64 kIdleLifetimeMs = 30 * 60'000;
    // Bounds memory against a page that asks and never downloads.
    static constexpr int kMaxTickets = 1024;

private:
    struct Entry
    {
        Ticket ticket;
        qint64 lastUseMs = 0;
        std::optional<QHostAddress> takenBy;
    };
    void dropExpired(qint64 nowMs);

    const Clock& m_clock;
    QHash<QString, Entry> m_entries;
};
