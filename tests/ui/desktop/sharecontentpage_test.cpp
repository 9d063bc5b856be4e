/*
 * Tests the page for the shared text: showing, editing, copying, clearing and syncing it. Text
 * moves between three places, namely the editor, the clipboard manager's stored content and, in
 * the last tests, a second node process on loopback, and the tests usually compare more than one
 * of them. Which text wins a sync depends on its modification time, so a test stores its own text
 * before it starts the peer. Most tests store a text, open the page, act on it, and then check the
 * editor, the manager or a toast.
 */
#include "clipboard/shareclipboardmgr.h"
#include "peers/transfernodemgr.h"
#include "ui/desktop/clipboard/sharecontentpage.h"
#include "ui/desktop/clipboard/sharecontentviewhelper.h"
#include "ui/desktop/devices/mainselectednavcontroller.h"
#include "ui/desktop/kit/alertdialog.h"
#include "ui/desktop/kit/loadingoverlay.h"
#include "ui/desktop/kit/toastutils.h"
#include "ui/desktop/kit/windowlayer.h"

#include "tests/support/nodeprocess.h"
#include "tests/ui/desktop/dialogprobes.h"
#include "tests/ui/desktop/mainpagefixture.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {
struct SharePageFixture : MainWindowFixture
{
    ShareClipBoardMgr& mgr() { return app->shareClipBoardMgr(); }

    // Selects the clipboard entry and waits until the stored text is shown.
    ShareContentPage* open()
    {
        page->navController().onShareContentSelected();
        // Gives null if some other page is current. Callers assert on the result before they use
        // it.
        auto* shown = qobject_cast<ShareContentPage*>(page->currentPage());
        EXPECT_NE(shown, nullptr);
        if (shown) {
            // Both are needed: the text has arrived, and the loading overlay is gone, so that a
            // later overlay check does not meet the one from opening.
            EXPECT_TRUE(waitUntil([&] { return shown->isLoaded() && !overlayShown(); }));
        }
        return shown;
    }

    // Reads what the manager has stored, not what the editor shows, so a test can tell the two
    // apart.
    QString content() { return mgr().shareContent().content; }
    QString toast() { return ToastUtils::currentToastText(window.get()); }

    // An overlay may exist without being visible, so finding one is not enough.
    bool overlayShown()
    {
        auto* overlay = WindowLayer::find<LoadingOverlay>(window.get());
        return overlay && overlay->isVisible();
    }

    AlertDialog* alert() { return openDialog<AlertDialog>(window.get()); }

    // A headless peer on loopback, started after our last edit so that its
    // text is the newer one, and connected.
    void connectPeerWithText(const QString& ip, const QString& text)
    {
        QTest::qWait(20);
        peer = std::make_unique<NodeProcess>(peerDir.path(),
            QStringList { QStringLiteral("--interfaces"), QStringLiteral("lo=") + ip,
                QStringLiteral("--share-text"), text });
        // The peer prints this line when it has an address to be reached at; connecting sooner
        // could miss it. A failed assertion leaves only this helper, which is why callers wrap it
        // in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(peer->waitForOutput(QStringLiteral("address: "))) << peer->output().toStdString();
        const auto connected = runTask(app->nodeMgr().connectNode(ip + QStringLiteral(":51016"), QString()));
        ASSERT_TRUE(connected.isSuccess()) << connected.errorValue().message.toStdString();
    }

    void TearDown() override
    {
        window.reset(); // before the peer goes
        // Does nothing in the tests that never started a peer.
        peer.reset();
        MainWindowFixture::TearDown();
    }

    // Has to exist as long as the peer runs in it; TearDown ends the peer before the members are
    // destroyed.
    QTemporaryDir peerDir;
    std::unique_ptr<NodeProcess> peer;
};
}

TEST(ShareContentViewHelper, CopyLeavesOffOneTrailingLineBreak)
{
    // Exactly one break is taken from the end: two leave one, a lone break leaves an empty text,
    // and a break inside the text stays.
    const struct
    {
        const char* shared;
        const char* copied;
    } cases[]
        = { { "a\n\n", "a\n" }, { "a\n", "a" }, { "a", "a" }, { "\n", "" }, { "", "" }, { "a\nb", "a\nb" } };
    for (const auto& c : cases)
        EXPECT_EQ(
            ShareContentViewHelper::textToCopy(QString::fromUtf8(c.shared)), QString::fromUtf8(c.copied))
            << c.shared;
}

TEST_F(SharePageFixture, ShowsTheStoredTextAndWritesBackEveryEdit)
{
    mgr().onUpdate(QStringLiteral("stored"));
    // Filling the editor must not be written back as an edit. A fresh time would make our text
    // look newer than a peer's just because the page was opened.
    const qint64 stamp = mgr().shareContent().lastModifyTimeMs;
    ShareContentPage* shown = open();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->editor()->toPlainText(), QStringLiteral("stored"));
    EXPECT_EQ(mgr().shareContent().lastModifyTimeMs, stamp) << "showing the text is not an edit";

    shown->editor()->setPlainText(QStringLiteral("edited"));
    // Checked without waiting: the edit is stored before setPlainText returns.
    EXPECT_EQ(content(), QStringLiteral("edited"));

    // A quick paste while the page is open shows at once.
    clipboard.clipText = QStringLiteral("abc");
    auto* quickPaste = page->findChild<QPushButton*>(QStringLiteral("quickPaste"));
    ASSERT_NE(quickPaste, nullptr);
    quickPaste->click();
    EXPECT_EQ(shown->editor()->toPlainText(), QStringLiteral("abc"));
}

TEST_F(SharePageFixture, CopyTrimsAndSaysSoOnlyForAText)
{
    ShareContentPage* shown = open();
    ASSERT_TRUE(shown);
    shown->copyText();
    // Counts writes, since an empty clipboard alone would not show whether an empty text had been
    // written to it.
    EXPECT_EQ(clipboard.textWrites, 0);
    EXPECT_EQ(toast(), QString()) << "nothing to copy, nothing said";

    shown->editor()->setPlainText(QStringLiteral("two breaks\n\n"));
    shown->copyText();
    EXPECT_EQ(clipboard.clipText, QStringLiteral("two breaks\n"));
    EXPECT_TRUE(waitUntil([&] { return toast() == QStringLiteral("已复制到剪切板"); }));
}

TEST_F(SharePageFixture, ClearAsksFirst)
{
    mgr().onUpdate(QStringLiteral("keep me"));
    ShareContentPage* shown = open();
    ASSERT_TRUE(shown);
    // Only brings up the question; the text is touched after the answer.
    shown->clearText();
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    ASSERT_TRUE(clickButton(alert(), QStringLiteral("否")));
    // The first dialog must be gone before the next clearText. Otherwise the wait below could be
    // satisfied by the old dialog and the click would go to the wrong one.
    ASSERT_TRUE(waitUntil([&] { return alert() == nullptr; }));
    EXPECT_EQ(content(), QStringLiteral("keep me"));
    EXPECT_EQ(shown->editor()->toPlainText(), QStringLiteral("keep me"));

    shown->clearText();
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    ASSERT_TRUE(clickButton(alert(), QStringLiteral("是")));
    EXPECT_EQ(content(), QString());
    EXPECT_EQ(shown->editor()->toPlainText(), QString());
}

// With nothing newer anywhere, the press still answers.
TEST_F(SharePageFixture, SyncWithNothingNewerSaysSo)
{
    mgr().onUpdate(QStringLiteral("ours"));
    ShareContentPage* shown = open();
    ASSERT_TRUE(shown);
    shown->syncFromPeers();
    // This toast is looked up on the page, while toast() looks on the window.
    EXPECT_TRUE(waitUntil([&] { return ToastUtils::currentToastText(shown) == QStringLiteral("已是最新"); }))
        << ToastUtils::currentToastText(shown).toStdString();
    EXPECT_EQ(shown->editor()->toPlainText(), QStringLiteral("ours"));
}

// A headless peer on loopback with a newer text than ours.
TEST_F(SharePageFixture, SyncTakesTheNewerTextOfARealPeer)
{
    mgr().setAutoSyncEnabled(false); // the press alone, not the peer's pushes
    // Stored before the peer starts, which is what makes this text the older one.
    mgr().onUpdate(QStringLiteral("older, here"));
    ASSERT_NO_FATAL_FAILURE(
        connectPeerWithText(QStringLiteral("127.0.0.83"), QStringLiteral("newer, from the peer")));

    ShareContentPage* shown = open();
    ASSERT_TRUE(shown);
    // The peer is already connected here, so a connection by itself does not replace the text
    // while auto-sync is off.
    EXPECT_EQ(shown->editor()->toPlainText(), QStringLiteral("older, here"));
    shown->syncFromPeers();
    ASSERT_TRUE(waitUntil(
        [&] { return shown->editor()->toPlainText() == QStringLiteral("newer, from the peer"); }, 15000))
        << shown->editor()->toPlainText().toStdString();
    EXPECT_EQ(content(), QStringLiteral("newer, from the peer"));
    EXPECT_FALSE(overlayShown());
}

// A headless peer with a newer text: while auto-sync is off its pushes change
// nothing here; once it is on, the next push brings the text to the open page
// without a press.
TEST_F(SharePageFixture, AutoSyncShowsANewerPeerTextWithoutAPress)
{
    mgr().onUpdate(QStringLiteral("ours"));
    mgr().setAutoSyncEnabled(false);
    // Opened before the peer exists, so its text has to reach a page that has already loaded.
    ShareContentPage* shown = open();
    ASSERT_TRUE(shown);
    ASSERT_NO_FATAL_FAILURE(
        connectPeerWithText(QStringLiteral("127.0.0.84"), QStringLiteral("from the peer")));

    // The peer pushes at once to a node that connects, then every period.
    QTest::qWait(TransferNodeMgr::kSyncPeriodMs + 1000);
    // By now the push on connecting and a periodic one have been due, so an unchanged text means
    // they were ignored and not that they were still to come.
    EXPECT_EQ(shown->editor()->toPlainText(), QStringLiteral("ours"));

    mgr().setAutoSyncEnabled(true);
    // Turning the switch on does not fetch anything; the text comes with the next push. Three
    // periods leave room for a late one.
    ASSERT_TRUE(waitUntil([&] { return shown->editor()->toPlainText() == QStringLiteral("from the peer"); },
        3 * TransferNodeMgr::kSyncPeriodMs))
        << shown->editor()->toPlainText().toStdString();
    EXPECT_EQ(content(), QStringLiteral("from the peer"));
    EXPECT_FALSE(overlayShown()) << "nothing was pressed";
}
