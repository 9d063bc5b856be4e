#pragma once

#include <QHash>
#include <QSet>
#include <QString>

class SharePreferenceUtils;

// What this device alone keeps about its peers, in the settings store and
// never on the wire: the names its user gave them and the ids it forgot.
class PeerPrefs
{
public:
    explicit PeerPrefs(SharePreferenceUtils& prefs);

    // "" when the user gave the node no name of its own.
    QString label(const QString& nodeUuid) const;
    // An empty label removes it. False when the store could not be written.
    bool setLabel(const QString& nodeUuid, const QString& label);

    bool isForgotten(const QString& nodeUuid) const { return m_forgotten.contains(nodeUuid); }
    bool setForgotten(const QString& nodeUuid, bool forgotten);

private:
    SharePreferenceUtils& m_prefs;
    QHash<QString, QString> m_labels;
    QSet<QString> m_forgotten;
};
