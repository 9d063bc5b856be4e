/*
 * Checks how a version text is split into name and build number, how the result reaches the
 * environment settings, and how an installation gets a lasting id. The id test opens the same
 * settings file through several objects in turn, so what it finds again has come from the disk.
 */
#include "core/appcommonutils.h"
#include "core/appconfig.h"
#include "core/envconfig.h"
#include "core/sharepreferenceutils.h"

#include "tests/support/testutils.h"

#include <QRegularExpression>

TEST(VersionSplit, Table)
{
    // The text is split at the plus sign. Without one the build number is `0`, with nothing after
    // it the number is empty, and a second plus makes the text invalid, giving no value.
    const struct
    {
        const char* productVersion;
        std::optional<VersionInfo> expected;
    } cases[] = {
        { "1.2.6+18", VersionInfo { "1.2.6", "18" } },
        { "1.2.6", VersionInfo { "1.2.6", "0" } },
        { "1.2.6+18+3", std::nullopt },
        { "", VersionInfo { "", "0" } },
        { "+", VersionInfo { "", "" } },
        { "2.0+", VersionInfo { "2.0", "" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppCommonUtils::splitProductVersion(QString::fromLatin1(c.productVersion)), c.expected)
            << c.productVersion;
}

TEST(VersionSplit, BuildVersionReachesEnvConfig)
{
    EXPECT_EQ(AppCommonUtils::productVersion(), QStringLiteral("1.2.6+18"));
    EXPECT_EQ(AppCommonUtils::getVersionInfo(), (VersionInfo { "1.2.6", "18" }));
    const AppConfig config = AppConfig::defaults();
    EnvConfig env(config);
    // Until `initEnvConfig()` runs, the object holds its starting value and not the version of the
    // build.
    EXPECT_EQ(env.versionName(), QStringLiteral("1.0"));
    env.initEnvConfig();
    EXPECT_EQ(env.versionName(), QStringLiteral("1.2.6"));
    EXPECT_EQ(env.versionCode(), QStringLiteral("18"));
    EXPECT_EQ(env.envType(), QStringLiteral("ET_prod"));
}

TEST(AppUuid, CreatedOnceAndKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    QString first;
    {
        SharePreferenceUtils prefs(path);
        EXPECT_EQ(prefs.getString(QStringLiteral("sp_appuid")), QString());
        AppUuidUtils uuid(prefs);
        first = uuid.getAppUuid();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch()) << qPrintable(first);
        // Without dashes the version digit of a UUID follows the first 8 + 4 hex digits, which is
        // index 12.
        EXPECT_EQ(first[12], QLatin1Char('4')); // version-4 UUID
        EXPECT_EQ(uuid.getAppUuid(), first);
    }
    {
        SharePreferenceUtils prefs(path);
        EXPECT_EQ(AppUuidUtils(prefs).getAppUuid(), first);
        // Removing the stored id gives the installation a new identity.
        prefs.setString(QStringLiteral("sp_appuid"), QString());
    }
    SharePreferenceUtils prefs(path);
    EXPECT_NE(AppUuidUtils(prefs).getAppUuid(), first);
}
