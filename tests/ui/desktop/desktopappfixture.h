/*
 * Gives tests a started Application that runs on fakes. SetUp passes the fakes in as raw pointers,
 * so they are members declared before `app` and outlive it. The context comes from the running
 * application, so it can be asked for only between SetUp and TearDown.
 */
#pragma once

#include "app/application.h"
#include "app/desktopcontextof.h"
#include "platform/networkinterfaces.h"
#include "server/selftransfernode.h"
#include "ui/desktop/kit/desktopcontext.h"

#include "tests/support/fakedesktop.h"
#include "tests/support/testutils.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <memory>

// A whole application on fake platform facilities, started, with the
// context its desktop views get. A derived fixture may change the interface
// list in its constructor.
struct DesktopAppFixture : ::testing::Test
{
    QTemporaryDir dir;
    FakeClock clock { QDateTime::currentMSecsSinceEpoch() };
    FakeConnectivity connectivity;
    QList<NetworkAddressEntry> addresses { { QStringLiteral("lo9"), QHostAddress(QStringLiteral("127.0.11.1")) } };
    std::unique_ptr<StaticNetworkInterfaces> interfaces;
    FakeSystemTray tray;
    FakeSystemClipboard clipboard;
    FakeFileDialogs fileDialogs;
    FakeDesktopLauncher launcher;
    FakeSessionAutostart autostart;
    FakeDesktopNotifier notifier;
    std::unique_ptr<Application> app;

    void SetUp() override
    {
        // Built here and not with the members, so that a list changed in a derived constructor
        // still counts.
        interfaces = std::make_unique<StaticNetworkInterfaces>(addresses);
        AppOptions options;
        options.dataDir = dir.path();
        app = std::make_unique<Application>(
            PlatformServices { interfaces.get(), &connectivity, nullptr, &clock, &tray, &clipboard,
                &fileDialogs, &launcher, &autostart, &notifier },
            options);
        runTask(app->init());
    }

    // A derived fixture destroys its windows before calling this, since their views work on the
    // application.
    void TearDown() override { app.reset(); }

    DesktopContext context() { return desktopContextOf(*app); }
};
