/*
 * Checks that configuration is built in layers: defaults first, then the JSON file, then
 * environment variables, with the later source winning.
 */
#include "core/appconfig.h"

#include "tests/support/testutils.h"

#include <QFile>

TEST(AppConfigTest, DefaultsFileAndEnvironmentInThatOrder)
{
    const AppConfig defaults = AppConfig::defaults();
    EXPECT_EQ(defaults.storageKey.toUtf8().size(), 32);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // `storageKey` is also given in the environment below, to show which source wins. `appId` is a
    // number where a text is expected, so it is ignored without spoiling the other values.
    file.write(R"({"appBaseUrl":"http://127.0.0.1:9","storageKey":"from-file-from-file-from-file-32","appId":7})");
    file.close();

    QProcessEnvironment env;
    env.insert(QStringLiteral("WHARFLINE_STORAGE_KEY"), QStringLiteral("from-env-from-env-from-env-000032"));
    const AppConfig config = AppConfig::load(path, env);
    EXPECT_EQ(config.appBaseUrl, QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(config.storageKey, QStringLiteral("from-env-from-env-from-env-000032"));
    EXPECT_EQ(config.appId, defaults.appId); // not a text in the file
    EXPECT_EQ(config.signSecret, defaults.signSecret);

    // A missing file is no error: with an empty environment the defaults remain.
    const AppConfig missing = AppConfig::load(dir.filePath(QStringLiteral("none.json")), QProcessEnvironment());
    EXPECT_EQ(missing.storageKey, defaults.storageKey);
}
