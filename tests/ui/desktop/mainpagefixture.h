/*
 * Gives each test a shown main window over a running application and hands it over once the server
 * has started.
 */
#pragma once

#include "ui/desktop/shell/winmainpage.h"
#include "ui/desktop/shell/winmainwindow.h"

#include "tests/ui/desktop/desktopappfixture.h"

// The application with the main page over it and its server started.
struct MainWindowFixture : DesktopAppFixture
{
    std::unique_ptr<WinMainWindow> window;
    WinMainPage* page = nullptr;

    void SetUp() override
    {
        DesktopAppFixture::SetUp();
        window = std::make_unique<WinMainWindow>();
        page = new WinMainPage(context(), window.get());
        window->setContent(page);
        window->showCentred();
        ASSERT_TRUE(waitUntil([&] { return app->selfNode().state() == EServerState::ESS_Started; }));
    }

    void TearDown() override
    {
        // The window goes first, because its page was built from the application's context.
        window.reset();
        DesktopAppFixture::TearDown();
    }
};
