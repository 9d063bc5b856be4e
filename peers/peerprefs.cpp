/*
 * Keeps two sets of per-peer settings in memory and mirrors them to the store. The constructor
 * reads both once, lookups use only the memory, and each change writes its whole collection back
 * as one JSON text.
 */
#include "peers/peerprefs.h"

#include "core/jsonutils.h"
#include "core/logutils.h"
#include "core/sharepreferenceutils.h"

namespace {
// A missing value gives a JSON null and an unreadable one a discarded value. Neither is an object
// or an array, so the constructor starts with an empty collection in both cases.
nlohmann::ordered_json readJson(SharePreferenceUtils& prefs, const QString& key)
{
    const QString text = prefs.getString(key);
    if (text.isEmpty())
        return {};
    auto json = JsonUtils::parse(text.toStdString());
    if (json.is_discarded())
        LogUtils::e(QStringLiteral("unreadable settings value %1: %2").arg(key, text.left(200)));
    return json;
}
}

PeerPrefs::PeerPrefs(SharePreferenceUtils& prefs)
    : m_prefs(prefs)
{
    const auto labels = readJson(m_prefs, SettingsKeys::kPeerLabels);
    if (labels.is_object()) {
        for (const auto& [uuid, label] : labels.items()) {
            // Entries of another type are skipped one by one, so a single bad entry does not cost
            // the rest.
            if (label.is_string())
                m_labels.insert(
                    QString::fromStdString(uuid), QString::fromStdString(label.get<std::string>()));
        }
    }
    const auto forgotten = readJson(m_prefs, SettingsKeys::kForgottenPeers);
    if (forgotten.is_array()) {
        for (const auto& uuid : forgotten) {
            if (uuid.is_string())
                m_forgotten.insert(QString::fromStdString(uuid.get<std::string>()));
        }
    }
}

QString PeerPrefs::label(const QString& nodeUuid) const
{
    return m_labels.value(nodeUuid);
}

// The label is removed rather than stored as "", which keeps the stored object down to peers that
// have one.
bool PeerPrefs::setLabel(const QString& nodeUuid, const QString& label)
{
    if (label.isEmpty())
        m_labels.remove(nodeUuid);
    else
        m_labels.insert(nodeUuid, label);
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it)
        json[it.key().toStdString()] = it.value().toStdString();
    return m_prefs.setString(SettingsKeys::kPeerLabels, QString::fromStdString(json.dump()));
}

bool PeerPrefs::setForgotten(const QString& nodeUuid, bool forgotten)
{
    // No change means no write, and that counts as success.
    if (forgotten == m_forgotten.contains(nodeUuid))
        return true;
    if (forgotten)
        m_forgotten.insert(nodeUuid);
    else
        m_forgotten.remove(nodeUuid);
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const QString& uuid : std::as_const(m_forgotten))
        json.push_back(uuid.toStdString());
    return m_prefs.setString(SettingsKeys::kForgottenPeers, QString::fromStdString(json.dump()));
}
