/*
 * Supplies what the program reports about itself: version, system names and installation id. The
 * device model and system info both build on osName, whose result is kept for the process. The id
 * comes from the preferences, is created there on first use, and is then held by the AppUuidUtils
 * object.
 */
#include "core/appcommonutils.h"

#include "core/baselogutils.h"
#include "core/sharepreferenceutils.h"

#include <QStringList>
#include <QSysInfo>
#include <QUuid>

namespace AppCommonUtils {
std::optional<VersionInfo> splitProductVersion(const QString& productVersion)
{
    // "1.2+45" gives (1.2, 45) and "1.2" gives (1.2, 0); "1+2+3" has three parts and gives none,
    // which getVersionInfo replaces with its fixed pair.
    const QStringList parts = productVersion.split(QLatin1Char('+'));
    if (parts.size() == 1)
        return VersionInfo { parts[0], QStringLiteral("0") };
    if (parts.size() == 2)
        return VersionInfo { parts[0], parts[1] };
    return std::nullopt;
}

VersionInfo getVersionInfo()
{
    const QString version = productVersion();
    if (version.isEmpty()) {
        BaseLogUtils::e(QString(), QStringLiteral("no product version"));
        return { QStringLiteral("1.0"), QStringLiteral("1") };
    }
    return splitProductVersion(version).value_or(VersionInfo { QStringLiteral("1.0"), QStringLiteral("1") });
}

QString osName()
{
    // Asked at run time: the same answer as a build-time switch, without one.
    // Asked once: Qt reads the system's release file on every question, and
    // the own node is described in every sync.
    static const QString name = [] {
        const QString product = QSysInfo::productType();
        if (product == QLatin1String("windows") || product == QLatin1String("macos"))
            return product;
        // On Linux the product type is the distribution, such as ubuntu; the kernel type is linux
        // on all of them.
        return QSysInfo::kernelType().toLower();
    }();
    return name;
}

QString getDeviceModel()
{
    const QString os = osName();
    return os == QLatin1String("macos") ? QStringLiteral("mac") : os;
}

QString getSystemInfo()
{
    static const QString info = osName() + QSysInfo::prettyProductName();
    return info;
}
}

QString AppUuidUtils::getAppUuid()
{
    if (!m_cached.isEmpty())
        return m_cached;
    QString id = m_prefs.getString(SettingsKeys::kAppUuid);
    if (id.isEmpty()) {
        // Id128 leaves out the braces and dashes.
        id = QUuid::createUuid().toString(QUuid::Id128);
        m_prefs.setString(SettingsKeys::kAppUuid, id);
    }
    m_cached = id;
    return id;
}
