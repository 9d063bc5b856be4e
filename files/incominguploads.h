#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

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
    // One request at a time writes a partial file: false while another
    // one holds it.
    bool claim(const QString& path);
    void release(const QString& path);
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
    QSet<QString> m_claimed;
};
