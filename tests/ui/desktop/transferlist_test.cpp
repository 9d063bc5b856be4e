/*
 * Drives the desktop transfer list from the title-bar button to the page it opens and the commands
 * on the page's rows. Tests put items in through the application's own transfer managers, then
 * read the outcome from the button's text, the page's model, or the fakes that record launches,
 * clipboard writes and save dialogs. The fixture's window carries both the button and the page, so
 * a page is reached by clicking the button and then asking the helper for it. What the application
 * does in its own time is awaited with waitUntil; what is checked without a wait has to have
 * happened by the time the call returns.
 */
#include "files/folderdownloaditem.h"
#include "files/nodequaymovermgr.h"
#include "files/nodequaymovermgrs.h"
#include "files/quaymoverrecvitem.h"
#include "ui/desktop/kit/alertdialog.h"
#include "ui/desktop/kit/loadingoverlay.h"
#include "ui/desktop/kit/toastutils.h"
#include "ui/desktop/kit/windowlayer.h"
#include "ui/desktop/transfers/quaymoverlistviewhelper.h"
#include "ui/desktop/transfers/transferlistpage.h"
#include "ui/desktop/transfers/transferrowdelegate.h"

#include "tests/ui/desktop/desktopappfixture.h"
#include "tests/ui/desktop/dialogprobes.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

namespace {
using Action = TransferListModel::Action;

// The application with a bare window that holds only the title-bar button.
struct TransferListFixture : DesktopAppFixture
{
    std::unique_ptr<QWidget> window;
    QuaymoverListViewHelper* helper = nullptr;
    QAbstractButton* button = nullptr;
    // Numbers the files of the dot test. It runs on across the sequences, so no two files of that
    // test share a name.
    int made = 0;

    void SetUp() override
    {
        DesktopAppFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(850, 600);
        helper = new QuaymoverListViewHelper(context(), window.get());
        button = helper->build();
        // The window becomes the button's parent and so deletes it. This comes before show(),
        // because a child given to a window that is already visible stays hidden until it is shown
        // itself.
        button->setParent(window.get());
        window->show();
    }

    void TearDown() override
    {
        // The reverse of SetUp: the widgets go while the application they were built on is still
        // there.
        window.reset();
        DesktopAppFixture::TearDown();
    }

    NodeQuaymoverMgr& own() { return app->transferMgrs().getMyNodeTransferMgr(); }

    // A file a peer sent here, listed as the upload route lists it.
    std::shared_ptr<QuaymoverRecvItem> receive(const QString& name, const QByteArray& bytes = "data")
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QFile file(path);
        // A fatal ASSERT returns without a value, which a function that returns a pointer does not
        // allow, hence EXPECT.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The item takes the present fake time and the clock then moves on by 10, so items made
        // one after the other differ in time.
        auto item = std::make_shared<QuaymoverRecvItem>(own(), clock.nowMs());
        clock.advance(10);
        // The path is set before the item joins the list, so whoever reads the list finds a
        // finished file.
        item->setReceived(path);
        own().addItem(item);
        app->transferMgrs().notifyListChange();
        return item;
    }

    TransferListPage* page() { return helper->openPage(); }
};

TEST_F(TransferListFixture, RedDotMarksAGrowthBeyondTheMostEverSeenUntilTheListIsOpened)
{
    // Each step: + adds an item, - deletes the newest, o opens (and closes)
    // the list; then what the button shows: count, and * for the dot.
    struct Step
    {
        char op;
        const char* shown;
    };
    // The mark to beat is the highest count the list has reached, and opening the list clears the
    // dot without lowering that mark. In the third sequence two items are seen and deleted; adding
    // two again only gets back to 2 and shows no dot, while the third item passes the mark and
    // does. In the fourth the dot outlives the deletion of its item ("0*") until the list is
    // opened, and the next item brings back a count of 1 that was reached before, so no dot.
    const std::vector<std::vector<Step>> sequences = {
        { { '+', "1*" }, { '+', "2*" }, { 'o', "2" }, { '+', "3*" }, { 'o', "3" } },
        { { '+', "1*" }, { 'o', "1" }, { '-', "0" }, { '+', "1" }, { '+', "2*" } },
        { { '+', "1*" }, { '+', "2*" }, { 'o', "2" }, { '-', "1" }, { '-', "0" }, { '+', "1" }, { '+', "2" },
            { '+', "3*" } },
        { { '+', "1*" }, { '-', "0*" }, { 'o', "0" }, { '+', "1" } },
        { { 'o', "0" } },
    };
    for (const auto& sequence : sequences) {
        std::string trace;
        for (const Step& step : sequence) {
            // The trace grows step by step, so a failure names the whole path to it, such as
            // "++o+" for the fourth step of the first sequence.
            trace += step.op;
            SCOPED_TRACE(trace);
            if (step.op == '+') {
                receive(QStringLiteral("f%1.txt").arg(++made));
            } else if (step.op == '-') {
                // A copy of the shared pointer, not a reference into the list that
                // deleteFileItem() is about to shorten.
                const auto newest = own().items().last();
                own().deleteFileItem(newest);
            } else {
                button->click();
                ASSERT_NE(page(), nullptr);
                EXPECT_TRUE(page()->isVisible());
                page()->close();
            }
            const std::string shown = step.shown;
            // "3*" splits into the count 3 and a dot; "3" is the count alone.
            const bool dot = shown.back() == '*';
            const QString count = QString::fromStdString(dot ? shown.substr(0, shown.size() - 1) : shown);
            EXPECT_EQ(button->text(), QStringLiteral("传输列表(") + count + QLatin1Char(')'));
            EXPECT_EQ(helper->hasNewItems(), dot);
        }
        // The next sequence starts from an empty list and a fresh helper.
        while (!own().items().isEmpty()) {
            const auto newest = own().items().last();
            own().deleteFileItem(newest);
        }
        delete button;
        delete helper;
        // The mark lives in the helper, so the helper has to be replaced too: the first sequence
        // reached 3, yet the second expects a dot for its very first item.
        helper = new QuaymoverListViewHelper(context(), window.get());
        button = helper->build();
        button->setParent(window.get());
    }
    // Building twice still listens once: one refresh per change.
    helper->build()->setParent(window.get());
    int refreshes = 0;
    QObject::connect(&app->transferMgrs(), &NodeQuaymoverMgrs::transferListChanged, [&] { ++refreshes; });
    receive(QStringLiteral("once.txt"));
    // The list was not opened after this item came, so the mark follows the growth of the list and
    // not the opening.
    EXPECT_EQ(helper->seenCount(), 1);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(TransferListFixture, PageSitsOverTheWindowAndPollsOnlyWhileShown)
{
    button->click();
    // The pointer turns null when the page is deleted, which the end of the test waits for.
    QPointer<TransferListPage> shown = page();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->showsEmpty()) << "空空如也 with no transfers";
    EXPECT_EQ(
        shown->findChild<QLabel*>(QStringLiteral("transferListEmpty"))->text(), QStringLiteral("空空如也"));
    EXPECT_TRUE(shown->isPolling());

    // A new item shows within a refresh, without reopening.
    receive(QStringLiteral("late.txt"));
    ASSERT_TRUE(waitUntil([&] { return !shown->showsEmpty(); }, 3000));
    EXPECT_EQ(shown->model().rowCount(), 1);

    // The card leaves 80 at the sides and 60 above and below.
    QWidget* content = shown->findChild<QListView*>()->parentWidget();
    // Climbs from the list view to the page's direct child, which is the card; it ends at null if
    // the list is not inside the page.
    while (content && content->parentWidget() != shown)
        content = content->parentWidget();
    ASSERT_NE(content, nullptr);
    // In the fixture's window of 850 by 600 this is a card of 690 by 480 with its corner at (80,
    // 60). The click at (20, 20) below therefore lands outside it.
    EXPECT_EQ(content->geometry(), QRect(80, 60, 850 - 160, 600 - 120));

    // A click outside closes it, and nothing polls any more.
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(20, 20));
    // The page is deleted, not merely hidden, so its polling ends with it.
    EXPECT_TRUE(waitUntil([&] { return !shown; }));
}

TEST_F(TransferListFixture, FinishedFileCommands)
{
    auto item = receive(QStringLiteral("photo.jpg"), "picture");
    button->click();
    TransferListPage* shown = page();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->model().rowCount(), 1);
    const QString path = item->localPath();

    shown->runAction(0, Action::Open);
    EXPECT_EQ(launcher.openedPaths, QStringList { path });
    shown->runAction(0, Action::OpenFolder);
    EXPECT_EQ(launcher.revealedPaths, QStringList { path });

    shown->runAction(0, Action::CopyToClipboard);
    EXPECT_EQ(clipboard.urls, QList<QUrl> { QUrl::fromLocalFile(path) }) << "as a file, not as text";
    EXPECT_EQ(clipboard.textWrites, 0);
    EXPECT_TRUE(
        waitUntil([&] { return ToastUtils::currentToastText(window.get()) == QStringLiteral("已复制"); }));

    // The fake dialog answers with this path, so it has to be set before the command runs.
    fileDialogs.saveTarget = dir.path() + QStringLiteral("/saved.jpg");
    shown->runAction(0, Action::SaveAs);
    EXPECT_EQ(fileDialogs.lastSuggestedName, QStringLiteral("photo.jpg"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(fileDialogs.saveTarget); }));
    QFile saved(fileDialogs.saveTarget);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("picture"));

    // Delete asks first; "否" keeps everything.
    shown->runAction(0, Action::Delete);
    auto* question = openDialog<AlertDialog>(window.get());
    ASSERT_NE(question, nullptr);
    EXPECT_NE(question->findChild<QLabel*>(), nullptr);
    bool asked = false;
    for (auto* label : question->findChildren<QLabel*>())
        asked = asked || label->text() == QStringLiteral("确定删除吗？");
    EXPECT_TRUE(asked);
    ASSERT_TRUE(clickButton(question, QStringLiteral("否")));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(shown->model().rowCount(), 1);

    shown->runAction(0, Action::Delete);
    question = openDialog<AlertDialog>(window.get());
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(clickButton(question, QStringLiteral("是")));
    // The deletion runs on after the click, so the empty model is awaited first; the checks below
    // then hold without further waiting.
    ASSERT_TRUE(waitUntil([&] { return shown->model().rowCount() == 0; }));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(shown->showsEmpty()) << "read again at once";
    EXPECT_EQ(button->text(), QStringLiteral("传输列表(0)"));
    // Either no overlay was made or it is hidden again; one left visible would keep covering the
    // window.
    auto* overlay = WindowLayer::find<LoadingOverlay>(window.get());
    EXPECT_TRUE(!overlay || !overlay->isVisible());
}

TEST_F(TransferListFixture, CommandIconsOfAFinishedRowAnswerClicks)
{
    receive(QStringLiteral("a.txt"));
    button->click();
    TransferListPage* shown = page();
    ASSERT_NE(shown, nullptr);
    QListView& list = shown->list();
    ASSERT_TRUE(waitUntil([&] { return list.isVisible() && list.model()->rowCount() == 1; }));
    // visualRect() gives viewport coordinates, which is why the clicks below go to the viewport
    // and not to the list itself.
    const QRect row = list.visualRect(list.model()->index(0, 0));
    EXPECT_EQ(row.height(), TransferRowDelegate::kRowHeight);
    // The first icon opens; the icons stay inside the row.
    const QRect open = TransferRowDelegate::actionRect(row, 0);
    // Index 4 is the fifth icon. The count of icons is left at its default here, while the failed
    // row further down passes 2 for its two commands.
    EXPECT_TRUE(row.contains(TransferRowDelegate::actionRect(row, 4)));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, open.center());
    EXPECT_EQ(launcher.openedPaths.size(), 1);
    // Beside the icons, a click does nothing.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(open.left() - 30, open.center().y()));
    EXPECT_EQ(launcher.openedPaths.size(), 1);
}

TEST_F(TransferListFixture, AFailedFolderRowRetriesThenIsRemovedFromItsIcons)
{
    // Nothing listens there: the listing fails at once.
    TransferNode gone;
    gone.nodeUuid = QStringLiteral("gone");
    gone.nodeAddress = QStringLiteral("http://127.0.14.59:9");
    const auto item = app->transferMgrs().getTransferMgr(gone).downloadFolders(
        { FileItem { FileUri(QStringLiteral("sd:/album")), true } })[0];
    // The first failure has to be over before the counter is connected, or the first run could be
    // counted as a retry.
    ASSERT_TRUE(waitUntil([&] { return isFinalState(item->state()); }));
    int runs = 0;
    QuaymoverState last = item->state();
    QObject::connect(item.get(), &QuaymoverItem::changed, [&] {
        // Counts entries into the downloading state, not signals: going from failed to downloading
        // adds 1, and further changes while downloading add 0 because the last state is the same.
        runs += last != item->state() && item->state() == QuaymoverState::QS_DOWNLOADING;
        last = item->state();
    });
    button->click();
    TransferListPage* shown = page();
    ASSERT_NE(shown, nullptr);
    QListView& list = shown->list();
    ASSERT_TRUE(waitUntil([&] { return list.isVisible() && list.model()->rowCount() == 1; }));
    const QModelIndex index = list.model()->index(0, 0);
    EXPECT_EQ(index.data(TransferListModel::CellRole).toString(), QStringLiteral("下载失败"));
    EXPECT_EQ(TransferListModel::actionsAt(index), (QList<Action> { Action::Retry, Action::Remove }));
    const QRect row = list.visualRect(index);
    const QRect retry = TransferRowDelegate::actionRect(row, 0, 2);
    EXPECT_TRUE(row.contains(retry));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, retry.center());
    // The state was already final before the click, so isFinalState() alone would pass at once.
    // The run count shows that a new attempt really began.
    ASSERT_TRUE(waitUntil([&] { return runs == 1 && isFinalState(item->state()); }));
    EXPECT_EQ(item->state(), QuaymoverState::QS_ERROR);
    // The page's next refresh offers the commands of a failed row again.
    ASSERT_TRUE(
        waitUntil([&] { return TransferListModel::actionsAt(list.model()->index(0, 0)).size() == 2; }));
    QTest::mouseClick(
        list.viewport(), Qt::LeftButton, {}, TransferRowDelegate::actionRect(row, 1, 2).center());
    // No wait here: the row has to be gone as soon as the click returns, without the page's next
    // refresh.
    EXPECT_EQ(list.model()->rowCount(), 0);
    EXPECT_TRUE(app->transferMgrs().getAllTransferItems().isEmpty());
}
}
