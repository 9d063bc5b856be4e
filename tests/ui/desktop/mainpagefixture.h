#pragma once

#include "app/application.h"
#include "platform/networkinterfaces.h"
#include "server/selftransfernode.h"
#include "ui/desktop/winmainpage.h"
#include "ui/desktop/winmainwindow.h"

#include "tests/support/fakedesktop.h"
#include "tests/support/testutils.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <memory>

// A whole application on fake platform facilities, with the main page over
// it and its server started. A derived fixture may change the interface
// list in its constructor.
struct MainWindowFixture : ::testing::Test
{
    QTemporaryDir dir;
    FakeClock clock { QDateTime::currentMSecsSinceEpoch() };
    FakeConnectivity connectivity;
    QList<NetworkAddressEntry> addresses { { QStringLiteral("lo9"),
        QHostAddress(QStringLiteral("127.0.11.1")) } };
    std::unique_ptr<StaticNetworkInterfaces> interfaces;
    FakeSystemTray tray;
    FakeSystemClipboard clipboard;
    FakeFileDialogs fileDialogs;
    FakeDesktopLauncher launcher;
    std::unique_ptr<Application> app;
    std::unique_ptr<WinMainWindow> window;
    WinMainPage* page = nullptr;

    void SetUp() override
    {
        interfaces = std::make_unique<StaticNetworkInterfaces>(addresses);
        AppOptions options;
        options.dataDir = dir.path();
        app = std::make_unique<Application>(PlatformServices { interfaces.get(), &connectivity, nullptr,
                                                &clock, &tray, &clipboard, &fileDialogs, &launcher },
            options);
        runTask(app->init());
        window = std::make_unique<WinMainWindow>();
        page = new WinMainPage(
            DesktopContext { app->selfNode(), app->nodeMgr(), app->shareClipBoardMgr(), app->saveDirMgr(),
                app->transferMgrs(), app->connectivityMgr(), app->config(), app->fileMgr(),
                app->localFileThumbMgr(), app->fileNamedMgr(), app->paths(), app->prefs(), app->callContext(),
                tray, clipboard, fileDialogs, launcher },
            window.get());
        window->setContent(page);
        window->showCentred();
        ASSERT_TRUE(waitUntil([&] { return app->selfNode().state() == EServerState::ESS_Started; }));
    }

    void TearDown() override
    {
        window.reset();
        app.reset();
    }
};
