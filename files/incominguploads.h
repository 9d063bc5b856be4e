#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

class Clock;

// Uploads that their senders continue across broken connections and
// restarts. What arrived so far of each lies in a hidden file of this node's
// data folder (never in a storage space, so no listing shows it), named for
// the sender's node id, the target folder and name, and the file's size and
// SHA-256 as the sender announced them: only the same sender sending the
// same file to the same place goes on with it. Partial files that no sender
// went on with for kMaxIdleDays are cleared.
class IncomingUploads
{
public:
    static constexpr qint64 kMaxIdleDays = 7;

    struct Key
    {
        QString fromUuid;
        QString dirUri;
        QString fileName;
        qint64 size = -1;
        // Lower-case hex.
        QByteArray sha256;

        // Every part present and of its form.
        bool isValid() const;
    };

    IncomingUploads(QString folder, const Clock& clock);

    // Where the key's bytes are kept.
    QString pathFor(const Key& key) const;
    // How many bytes are kept for the key; 0 when none.
    qint64 held(const Key& key) const;
    // One request at a time writes a partial file. The sender's newer
    // request takes it over from an older one that is still receiving: the
    // sender gave that one up, though this node may not have seen its
    // connection end yet (a network that went away says nothing for a
    // while). None while the holder lands the complete file.
    std::optional<quint64> claim(const QString& path);
    // Whether the claim with that ticket still holds the file.
    bool holds(const QString& path, quint64 ticket) const;
    // The holder lands the file from now on, so no request takes it over;
    // false when the claim was taken over meanwhile.
    bool startLanding(const QString& path, quint64 ticket);
    void release(const QString& path, quint64 ticket);
    // Removes the partial files untouched for kMaxIdleDays; how many went.
    int clearStale() const;
    // Removes the partial files of the same sender and place that belong to
    // another version of the file: the sender changed it, so they can never
    // be completed.
    int dropOtherVersions(const Key& key) const;
    const QString& folder() const { return m_folder; }

private:
    QString m_folder;
    const Clock& m_clock;
    struct Claim
    {
        quint64 ticket = 0;
        bool landing = false;
    };
    // By file name.
    QHash<QString, Claim> m_claims;
    quint64 m_lastTicket = 0;
};
