#include "app/application.h"
#include "core/apppathmgr.h"
#include "core/logutils.h"
#include "core/sharepreferenceutils.h"
#include "platform/networkinterfaces.h"

#include "tests/support/testutils.h"

#include <QDir>
#include <QFile>

namespace {
struct AppFixture : ::testing::Test
{
    QTemporaryDir dir;
    FakeClock clock { QDateTime::currentMSecsSinceEpoch() };
    FakeConnectivity connectivity;
    StaticNetworkInterfaces interfaces { { { QStringLiteral("eth0"), QHostAddress(QStringLiteral("127.0.0.2")) } } };

    std::unique_ptr<Application> make(QString interfacesOption = {})
    {
        AppOptions options;
        options.dataDir = dir.path();
        options.interfaces = interfacesOption;
        return std::make_unique<Application>(PlatformServices { &interfaces, &connectivity, nullptr, &clock },
                                             options);
    }
};
}

TEST_F(AppFixture, FirstStartCreatesIdentityFolderAndFiles)
{
    auto app = make();
    runTask(app->init());
    const QString root = QDir(dir.path()).absolutePath() + QLatin1Char('/');
    EXPECT_EQ(app->paths().getRootpath(), root);
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("shared_preferences.json")));
    EXPECT_TRUE(QDir(root + QStringLiteral("log")).exists());
    EXPECT_TRUE(QDir(root + QStringLiteral("cache")).exists());
    EXPECT_EQ(app->installationId().size(), 32);
    EXPECT_EQ(app->deviceName(), QString());

    QFile log(app->logger().getTodayLogFilepath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral(":application  init start")));
    EXPECT_TRUE(text.contains(QStringLiteral(":application init over \n")));
}

TEST_F(AppFixture, SecondStartKeepsIdentityAndName)
{
    QString id;
    {
        auto app = make();
        runTask(app->init());
        id = app->installationId();
        app->prefs().setString(QStringLiteral("spkey_deviceName"), QStringLiteral("客厅"));
    }
    auto again = make();
    runTask(again->init());
    EXPECT_EQ(again->installationId(), id);
    EXPECT_EQ(again->deviceName(), QStringLiteral("客厅"));
}

TEST_F(AppFixture, ClearCacheRemovesFilesAndEmptyFolders)
{
    auto app = make();
    const QString cache = app->paths().getAppCachePath();
    QFile(cache + QStringLiteral("thumb.png")).open(QIODevice::WriteOnly);
    QDir().mkpath(cache + QStringLiteral("empty"));
    app->clearCache();
    EXPECT_TRUE(QDir(cache).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    // A folder with content is not deleted recursively; clearing stops there.
    QDir().mkpath(cache + QStringLiteral("full"));
    QFile(cache + QStringLiteral("full/x")).open(QIODevice::WriteOnly);
    EXPECT_THROW(app->clearCache(), std::runtime_error);
    EXPECT_TRUE(QFile::exists(cache + QStringLiteral("full/x")));
}

TEST_F(AppFixture, InterfaceOptionReplacesSystemList)
{
    auto app = make(QStringLiteral("lo2=127.0.0.3,lo3=127.0.0.4"));
    const auto entries = app->networkInterfaces().ipv4Addresses();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].interfaceName, QStringLiteral("lo2"));
    EXPECT_EQ(entries[1].address.toString(), QStringLiteral("127.0.0.4"));
    EXPECT_THROW(make(QStringLiteral("nonsense")), std::invalid_argument);
}
