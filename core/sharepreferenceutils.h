#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// The settings store: one JSON object in "shared_preferences.json", read on
// first access and rewritten whole (atomically) on every change.
class SharePreferenceUtils
{
public:
    explicit SharePreferenceUtils(QString filePath);

    QString getString(const QString& key);
    bool setString(const QString& key, const QString& value);
    bool getBool(const QString& key, bool defaultValue);
    bool setBool(const QString& key, bool value);

    QString filePath() const { return m_filePath; }

private:
    void load();
    bool write();

    QString m_filePath;
    nlohmann::ordered_json m_map = nlohmann::ordered_json::object();
    bool m_loaded = false;
};

// Caches the one boolean the UI reads while building pages.
class SPHelper
{
public:
    explicit SPHelper(SharePreferenceUtils& prefs) : m_prefs(prefs) {}
    void preload();
    bool showMultiAddressTips() const { return m_showMultiAddressTips; }
    bool getShowMultiAddressTips();
    void setShowMultiAddressTips();

private:
    SharePreferenceUtils& m_prefs;
    bool m_showMultiAddressTips = true;
};

namespace SettingsKeys {
inline const QString kAppUuid = QStringLiteral("sp_appuid");
inline const QString kDeviceName = QStringLiteral("spkey_deviceName");
inline const QString kNodePwd = QStringLiteral("spk_nodepwd");
inline const QString kPrefServerAddress = QStringLiteral("PrefServerAddressKey");
inline const QString kAutoConnectNodeList = QStringLiteral("acnodelist_key");
inline const QString kShowMultiAddressTips = QStringLiteral("ShowMultiAddressTipsKey");
inline const QString kStartWithSession = QStringLiteral("StartWithSessionKey");
// Whether this node announces itself to nearby devices; on when absent.
inline const QString kAnnounceNearby = QStringLiteral("AnnounceNearbyKey");
// Whether a peer's newer shared text is taken without a press; on when absent.
inline const QString kAutoSyncClipboard = QStringLiteral("AutoSyncClipboardKey");
// Whether browsers get the page under "/web/"; on when absent.
inline const QString kAllowBrowsers = QStringLiteral("AllowBrowsersKey");
// Set once closing the window to the tray has said that the program runs on.
inline const QString kCloseToTrayNoticeShown = QStringLiteral("CloseToTrayNoticeShownKey");
// Peers by node id: the names the user gave them (a JSON object) and the
// ones forgotten (a JSON array); neither is ever sent.
inline const QString kPeerLabels = QStringLiteral("PeerLabelsKey");
inline const QString kForgottenPeers = QStringLiteral("ForgottenPeersKey");
// Peers' TLS certificates by node id, as first learned (a JSON object).
inline const QString kPeerTlsPins = QStringLiteral("PeerTlsPinsKey");
// Whether transfers left unfinished by the last run go on by themselves
// once their peer is online; on when absent.
inline const QString kResumeTransfersAtStart = QStringLiteral("ResumeTransfersAtStartKey");
}
