/*
 * Builds a whole application inside the test process on a fake clock, fake connectivity and a
 * fixed loopback interface, and connects a counting page to seven change signals. A list of six
 * actions then sets those signals off. The test first shows that every action reaches a living
 * page, and then repeats the actions after the page is deleted. Without the first half, the second
 * could pass just because nothing was signalled.
 */
#include "app/application.h"
#include "clipboard/shareclipboardmgr.h"
#include "core/networkconnectivitymgr.h"
#include "files/fileitem.h"
#include "files/nodequaymovermgr.h"
#include "files/nodequaymovermgrs.h"
#include "files/savedirmgr.h"
#include "peers/transfernodemgr.h"
#include "platform/networkinterfaces.h"
#include "server/selftransfernode.h"

#include "tests/support/testutils.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace {
// Stands for a page or dialog: watches every manager a view shows and
// counts in its own memory, so a call after it is gone is a use after free.
struct Page : QObject
{
    int calls = 0;
};

struct ObserverFixture : ::testing::Test
{
    QTemporaryDir dir;
    FakeClock clock { QDateTime::currentMSecsSinceEpoch() };
    FakeConnectivity connectivity;
    StaticNetworkInterfaces interfaces {
        { { QStringLiteral("lo9"), QHostAddress(QStringLiteral("127.0.10.91")) } }
    };
    // Declared last so that it is destroyed first: the application is given pointers to the clock,
    // connectivity and interfaces above.
    std::unique_ptr<Application> app;

    void SetUp() override
    {
        AppOptions options;
        options.dataDir = dir.path();
        app = std::make_unique<Application>(
            PlatformServices { &interfaces, &connectivity, nullptr, &clock }, options);
        runTask(app->init());
    }

    void watch(Page* page)
    {
        // The lambda holds a bare pointer to the page. Passing the page as context object in each
        // connect makes Qt drop the connection when the page is destroyed; without it the lambda
        // would write to freed memory.
        const auto count = [page] { ++page->calls; };
        QObject::connect(&app->nodeMgr(), &TransferNodeMgr::nodeListChanged, page, count);
        QObject::connect(&app->transferMgrs(), &NodeQuaymoverMgrs::transferListChanged, page, count);
        QObject::connect(&app->selfNode(), &CommonHttpServerEx::serverStarted, page, count);
        QObject::connect(&app->selfNode(), &CommonHttpServerEx::serverStopped, page, count);
        QObject::connect(&app->shareClipBoardMgr(), &ShareClipBoardMgr::shareContentChanged, page, count);
        QObject::connect(&app->saveDirMgr(), &SaveDirMgr::itemsChanged, page, count);
        QObject::connect(&app->connectivityMgr(), &NetWorkConnectivityMgr::connectivityChanged, page, count);
    }

    // One change of each kind a view shows; `round` keeps them new.
    std::vector<std::function<void()>> changes(int round)
    {
        const QString uuid = QStringLiteral("peer%1").arg(round);
        return {
            [this, uuid] {
                auto wrap = std::make_shared<TransferNodeWrap>();
                wrap->transferNode->nodeUuid = uuid;
                wrap->transferNode->nodeAddress = QStringLiteral("http://127.0.10.92:51016");
                QuaymoverNodeContext context;
                context.nodeList.append(wrap);
                app->nodeMgr().mergeContext(QString(), context);
            },
            [this, uuid] {
                TransferNode peer;
                peer.nodeUuid = uuid;
                app->transferMgrs().getTransferMgr(peer).getDownloadItems(
                    { FileItem { FileUri(QStringLiteral("sd:/a.txt")) } }, QString());
            },
            [this] {
                app->selfNode().startServer();
                // The server must have started before it is stopped, so that the action covers a
                // full start. A failed assertion leaves only this lambda, not the test.
                ASSERT_TRUE(waitUntil([&] { return app->selfNode().state() == EServerState::ESS_Started; }));
                app->selfNode().stopServer();
            },
            [this, round] { app->shareClipBoardMgr().onUpdate(QStringLiteral("text %1").arg(round)); },
            [this, round] {
                runTask(app->saveDirMgr().addAndSaveItem(dir.path(), QStringLiteral("s%1").arg(round)));
            },
            [this, round] {
                // Moves the clock just past the filter time so that the event is not held back by
                // the previous one. Odd rounds report ethernet and even ones wifi, so the state
                // differs from the round before.
                clock.advance(NetWorkConnectivityMgr::kFilterMs + 1);
                connectivity.emitEvent(round % 2 ? ConnectivityState::ethernet : ConnectivityState::wifi);
            },
        };
    }
};
}

TEST_F(ObserverFixture, ClosedPageIsNeverCalledAgain)
{
    auto page = std::make_unique<Page>();
    watch(page.get());
    int round = 0;
    for (const auto& change : changes(++round)) {
        const int before = page->calls;
        change();
        // Lets signals that arrive through the event loop reach the page before the counts are
        // compared.
        QCoreApplication::processEvents();
        EXPECT_GT(page->calls, before) << "a manager did not tell its watchers";
    }

    // A QPointer turns null when its object is destroyed, which proves the page is really gone
    // before the actions run again.
    QPointer<Page> gone(page.get());
    page.reset();
    ASSERT_TRUE(gone.isNull());
    // Under ASan any call into the deleted page aborts the test.
    for (int i = 0; i < 3; ++i) {
        // These are rounds 2 to 4, with new uuids, texts and names, so the managers have real
        // changes to report and do not see repeats.
        for (const auto& change : changes(++round))
            change();
        QCoreApplication::processEvents();
    }
}
