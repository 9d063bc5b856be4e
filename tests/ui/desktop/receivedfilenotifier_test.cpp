/*
 * Runs a real transfer between the window's node and a second node process on loopback, and checks
 * which notifications come out of it. The peer first uploads three files to this node, then this
 * node downloads files from the peer with windowHidden switched between passes.
 * ReceivedFileNotifier sits between the transfer managers and the fixture's notifier and launcher,
 * whose recorded calls the test reads. The button presses at the end rely on both notifications
 * having been shown in that order.
 */
#include "files/filedownloaditem.h"
#include "files/fileitem.h"
#include "files/nodequaymovermgr.h"
#include "files/nodequaymovermgrs.h"
#include "ui/desktop/shell/receivedfilenotifier.h"

#include "tests/support/nodeprocess.h"
#include "tests/ui/desktop/dialogprobes.h"
#include "tests/ui/desktop/mainpagefixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {
constexpr int kNetworkWaitMs = 15000;

// The assertion only leaves this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
// stop the test as well. The file is closed on return, so its bytes are written before the peer
// starts.
void writeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("some bytes");
}

// This window's node and a headless peer on loopback that connects to it.
struct NotifierFixture : MainWindowFixture
{
    QTemporaryDir peerDir;
    // Serves both as the peer's interface address and as the key by which the test finds it in the
    // node list.
    const QString peerIp = QStringLiteral("127.0.0.95");
    std::unique_ptr<NodeProcess> peer;
    bool windowHidden = false;
    std::unique_ptr<ReceivedFileNotifier> fileNotifier;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The lambda captures the fixture, not the flag's value, so a test can change windowHidden
        // after this and the notifier sees the new value.
        fileNotifier = std::make_unique<ReceivedFileNotifier>(
            app->transferMgrs(), notifier, launcher, [this] { return windowHidden; });
    }

    void TearDown() override
    {
        // Built on the app's transfer managers and the fixture's notifier and launcher, so it goes
        // first, while they all still exist.
        fileNotifier.reset();
        window.reset();
        peer.reset();
        MainWindowFixture::TearDown();
    }

    QString ownAddress()
    {
        return app->selfNode().getSelfNode()->nodeAddress.remove(QStringLiteral("http://"));
    }

    // Waits until the burst that is open now has been shown, or the time it
    // takes has passed without one.
    void waitForQuiet(qsizetype shownBefore)
    {
        // The result is dropped because running out of time is a valid outcome; callers check
        // notifier.shown themselves.
        waitUntil([&] { return notifier.shown.size() > shownBefore; }, ReceivedFileNotifier::kQuietMs * 3);
    }
};
}

// Three files sent at once are one notification; a download that finishes
// while the window is hidden is another, and one while it shows is none. The
// buttons reach the file of their own notification.
TEST_F(NotifierFixture, ReceivedFilesAndHiddenDownloadsNotifyOncePerBurst)
{
    QStringList uploadArguments;
    for (const char* name : { "a.txt", "b.txt", "c.txt" }) {
        const QString path = peerDir.filePath(QStringLiteral("outbox/") + QLatin1String(name));
        ASSERT_NO_FATAL_FAILURE(writeFile(path));
        // Each value joins the local path and the target with an equals sign, as in
        // "outbox/a.txt=sddefault:" after the peer's directory.
        uploadArguments << QStringLiteral("--upload") << path + QStringLiteral("=sddefault:");
    }
    // The peer offers its "file" folder as sddefault:/, so file/hidden.bin is requested below as
    // sddefault:/hidden.bin.
    for (const char* name : { "hidden.bin", "shown.bin" })
        ASSERT_NO_FATAL_FAILURE(writeFile(peerDir.filePath(QStringLiteral("file/") + QLatin1String(name))));
    // Started only once the files exist, since its arguments already name the uploads.
    peer = std::make_unique<NodeProcess>(peerDir.path(),
        QStringList { QStringLiteral("--interfaces"), QStringLiteral("lo=") + peerIp,
            QStringLiteral("--connect"), ownAddress() }
            + uploadArguments);
    // c.txt is the last upload on the command line, so its completion is the one waited for.
    ASSERT_TRUE(peer->waitForOutput(QStringLiteral("upload ")
            + peerDir.filePath(QStringLiteral("outbox/c.txt")) + QStringLiteral(": done"),
        kNetworkWaitMs))
        << peer->output().toStdString();

    waitForQuiet(0);
    ASSERT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(notifier.shown[0].title, QStringLiteral("收到 3 个文件"));
    // Newest first, the reverse of the upload order.
    EXPECT_EQ(notifier.shown[0].body, QStringLiteral("c.txt, b.txt, a.txt"));
    EXPECT_EQ(notifier.shown[0].actionTexts, QStringList { QStringLiteral("打开文件夹") })
        << "a burst has no one file to open";
    // Kept for the end of the test, where the first notification's folder button must reveal this
    // very path.
    const QString received = app->transferMgrs().getMyNodeTransferMgr().items().last()->localPath();
    EXPECT_TRUE(received.endsWith(QStringLiteral("/c.txt"))) << received.toStdString();

    // The peer has to be listed before the next statement, which dereferences the lookup without a
    // check.
    ASSERT_TRUE(waitUntil([&] { return listedPeer(app->nodeMgr(), peerIp) != nullptr; }, kNetworkWaitMs));
    NodeQuaymoverMgr& fromPeer
        = app->transferMgrs().getTransferMgr(*listedPeer(app->nodeMgr(), peerIp)->transferNode);
    for (const bool hidden : { true, false }) {
        windowHidden = hidden;
        const QString name = hidden ? QStringLiteral("hidden.bin") : QStringLiteral("shown.bin");
        const auto items
            = fromPeer.getDownloadItems({ FileItem { FileUri(QStringLiteral("sddefault:/") + name) } }, {});
        runTask(items[0]->start());
        // Checked before the notifications, so that a failed download isn't mistaken for a
        // notifier that stayed silent.
        ASSERT_EQ(items[0]->state(), QuaymoverState::QS_DOWNLOADED) << name.toStdString();
        waitForQuiet(1);
    }
    ASSERT_EQ(notifier.shown.size(), 2) << "the download with the window shown says nothing";
    EXPECT_EQ(notifier.shown[1].title, QStringLiteral("下载完成"));
    EXPECT_EQ(notifier.shown[1].body, QStringLiteral("hidden.bin"));
    // The extra parentheses are needed because braces don't shield the comma between the two texts
    // from the macro.
    EXPECT_EQ(notifier.shown[1].actionTexts,
        (QStringList { QStringLiteral("打开"), QStringLiteral("打开文件夹") }));

    // press() counts from 1, so 2 means shown[1]. The older notification is pressed last, which
    // shows that its button still leads to c.txt after a newer one has appeared.
    notifier.press(2, QStringLiteral("打开"));
    ASSERT_EQ(launcher.openedPaths.size(), 1);
    EXPECT_EQ(QFileInfo(launcher.openedPaths[0]).fileName(), QStringLiteral("hidden.bin"));
    EXPECT_TRUE(QFileInfo::exists(launcher.openedPaths[0]));
    notifier.press(1, QStringLiteral("打开文件夹"));
    EXPECT_EQ(launcher.revealedPaths, QStringList { received });
}
