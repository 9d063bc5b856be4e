#pragma once

#include <QString>

#include <optional>

class SharePreferenceUtils;

struct VersionInfo
{
    QString name;
    QString code;
    bool operator==(const VersionInfo&) const = default;
};

namespace AppCommonUtils {
// Splits a product version "name+code": one part gives (part, "0"), two
// parts (first, second), anything else none.
std::optional<VersionInfo> splitProductVersion(const QString& productVersion);
// The running program's product version, "1.0"/"1" when it cannot be read.
VersionInfo getVersionInfo();
// The product version of the running program, as written in its version
// resource where the platform has one, compiled in elsewhere.
QString productVersion();
QString getDeviceModel();
QString getSystemInfo();
// Lower-case operating-system name as peers compare it.
QString osName();
}

// The installation id: 32 lower-case hex digits, created once and kept in
// "sp_appuid", cached for the process.
class AppUuidUtils
{
public:
    explicit AppUuidUtils(SharePreferenceUtils& prefs) : m_prefs(prefs) {}
    QString getAppUuid();

private:
    SharePreferenceUtils& m_prefs;
    QString m_cached;
};
