/*
 * Tests the file explorer's controller without its widgets, by calling what a window would call:
 * taps, key events, drops and menus. A local controller works on a real folder on disk, a remote
 * one on a peer's list with a fake transfer client. Results are read from the controller's list
 * and selection, from the disk, and from fakes: the host keeps toasts, questions and the callbacks
 * of its menus, which the tests call in the user's place. Copying and deleting may go on after a
 * call returns, so tests either run the returned task to its end or wait for the list to change.
 */
#include "ui/explorer/dpfileexplorecontroller.h"

#include "files/folderuploaditem.h"
#include "files/nodequaymovermgr.h"
#include "tests/ui/explorer/explorerfixture.h"
#include "ui/explorer/uploadprogresssession.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QUrl>

namespace {
// Indexes of the selected items, in the order selected.
QList<int> selectedIndexes(const DPFileExploreController& controller)
{
    // A selected item that is no longer in the list shows up as -1, so a stale selection fails the
    // comparison instead of going unnoticed.
    QList<int> indexes;
    for (const FileItem& item : controller.selectedItems())
        indexes.append(int(controller.explorer().fileList().indexOf(item)));
    return indexes;
}

QList<QUrl> urlsOf(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

QStringList textsOf(const QList<ExplorerMenuEntry>& entries)
{
    QStringList texts;
    for (const ExplorerMenuEntry& entry : entries)
        texts.append(entry.text);
    return texts;
}

void press(FEKeyBoardMgr& keyboard, int key, Qt::KeyboardModifiers modifiers)
{
    // Sends the press without a release, so a test that needs the key let go has to send that
    // event itself.
    keyboard.onKey(QKeyEvent(QEvent::KeyPress, key, modifiers));
}
}

TEST(DPFileExploreController, ColumnsFollowTheWindowWidth)
{
    // 920 and 921 pin the step from six columns to seven to the exact pixel.
    const std::pair<int, int> cases[] = { { 850, 6 }, { 1000, 7 }, { 600, 4 }, { 920, 6 }, { 921, 7 } };
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(DPFileExploreController::columnCountFor(width), columns) << width;
}

TEST(DPFileExploreController, DeleteQuestionNamesWhatItDeletes)
{
    auto items = [](QStringList names) {
        QList<FileItem> list;
        for (const QString& name : names)
            list.append(FileItem { FileUri(QStringLiteral("sd:/") + name) });
        return list;
    };
    // An emoji is two UTF-16 units: the cut falls beside them, never
    // between their halves.
    const QString camera = QString::fromUtf8("\xF0\x9F\x93\xB7");
    // 19 letters, so that the cut after 20 units would fall inside the first emoji; the head
    // therefore stops at 19. The name ends in 11 emoji and "zz", and the last 19 units would be
    // "zz" and eight and a half emoji, so the tail keeps eight.
    const QString head = QStringLiteral("abcdefghijklmnopqrs");
    // The long plain name has 60 letters: the question keeps the first 20 and the last 19, which
    // with the ellipsis makes 40 units.
    const struct
    {
        const char* label;
        QStringList names;
        QString question;
    } cases[] = {
        { "one", { "photo.jpg" }, QStringLiteral("删除 “photo.jpg”?") },
        { "several", { "photo.jpg", "b", "c" }, QStringLiteral("删除 “photo.jpg” 等 3 项?") },
        { "long name cut in the middle", { QString(30, QLatin1Char('a')) + QString(30, QLatin1Char('b')) },
            QStringLiteral("删除 “%1…%2”?")
                .arg(QString(20, QLatin1Char('a')), QString(19, QLatin1Char('b'))) },
        { "no emoji cut in half", { head + camera.repeated(11) + QStringLiteral("zz") },
            QStringLiteral("删除 “%1…%2”?").arg(head, camera.repeated(8) + QStringLiteral("zz")) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DPFileExploreController::deleteQuestion(items(c.names)), c.question) << c.label;
}

TEST_F(ExplorerFixture, ColumnCountIsAnnouncedOnlyWhenItChanges)
{
    auto controller = local();
    QSignalSpy spy(controller.get(), &DPFileExploreController::columnCountChanged);
    EXPECT_EQ(controller->columnCount(), 6);
    // The count is 6 from the start, so a width of 850 announces nothing. 1000 gives 7 and is
    // announced; 1010 is still 7 and is not.
    controller->onWinSizeChange({ 850, 600 });
    controller->onWinSizeChange({ 1000, 600 });
    controller->onWinSizeChange({ 1010, 700 });
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 7);
}

TEST_F(ExplorerFixture, SelectionByClickCtrlAndShift)
{
    QStringList names;
    for (int i = 0; i < 8; ++i)
        names.append(QStringLiteral("f%1.txt").arg(i));
    write(names);
    auto controller = local();
    ASSERT_EQ(controller->explorer().fileList().size(), 8);

    enum Mod { None, Ctrl, Shift, CtrlShift };
    struct Click
    {
        int index;
        Mod mod;
    };
    // A shift-click adds the range between the anchor and the clicked item in list order, skipping
    // what is already selected: 5 and then shift on 2 gives 5, 2, 3, 4. The range is added to
    // earlier picks and does not replace them, so 7, ctrl on 1 and shift on 3 gives 7, 1, 2, 3.
    const struct
    {
        const char* name;
        QList<Click> clicks;
        QList<int> selected;
        // The anchor moves to the item clicked last, also after a shift-click. A ctrl-click that
        // takes an item off is different: in the fifth case 4 is removed and the anchor stays at
        // 6.
        int anchor;
    } cases[] = {
        { "shift extends from the anchor", { { 2, None }, { 5, Shift } }, { 2, 3, 4, 5 }, 5 },
        { "a plain click starts over", { { 2, None }, { 5, Shift }, { 1, None } }, { 1 }, 1 },
        { "shift upwards", { { 5, None }, { 2, Shift } }, { 5, 2, 3, 4 }, 2 },
        { "ctrl adds", { { 2, None }, { 4, Ctrl } }, { 2, 4 }, 4 },
        { "ctrl on a selected item removes only it", { { 2, None }, { 4, Ctrl }, { 6, Ctrl }, { 4, Ctrl } },
            { 2, 6 }, 6 },
        { "shift without an anchor selects one", { { 3, Shift } }, { 3 }, 3 },
        { "shift on the anchor keeps it", { { 3, None }, { 3, Shift } }, { 3 }, 3 },
        { "ctrl and shift keep what was selected", { { 0, None }, { 4, Ctrl }, { 6, CtrlShift } },
            { 0, 4, 5, 6 }, 6 },
        { "shift keeps earlier picks", { { 7, None }, { 1, Ctrl }, { 3, Shift } }, { 7, 1, 2, 3 }, 3 },
    };
    for (const auto& c : cases) {
        // Has to drop the anchor along with the selection. The case before "shift without an
        // anchor" ends with its anchor at 6, and a shift-click on 3 would otherwise select 3 to 6.
        controller->clearAllSelected();
        for (const Click& click : c.clicks) {
            Qt::KeyboardModifiers modifiers;
            if (click.mod == Ctrl || click.mod == CtrlShift)
                modifiers |= Qt::ControlModifier;
            if (click.mod == Shift || click.mod == CtrlShift)
                modifiers |= Qt::ShiftModifier;
            // The tap handler is given nothing but an index, so the modifiers have to be in the
            // keyboard state before it runs.
            controller->keyboard().syncModifiers(modifiers);
            controller->onFileItemTapDown(click.index);
        }
        EXPECT_EQ(selectedIndexes(*controller), c.selected) << c.name;
        EXPECT_EQ(controller->anchorIndex(), c.anchor) << c.name;
    }
    // The last case left four items selected, so the refresh has something to clear; -1 stands for
    // no anchor.
    runTask(controller->refreshList());
    EXPECT_TRUE(controller->selectedItems().isEmpty()) << "a refresh clears the selection";
    EXPECT_EQ(controller->anchorIndex(), -1);
}

TEST_F(ExplorerFixture, CtrlKeyIsTrackedOnThisSystemToo)
{
    write({ QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("dir/") });
    auto controller = local();
    FEKeyBoardMgr& keyboard = controller->keyboard();
    press(keyboard, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(keyboard.ctrlHeld());
    for (int i = 0; i < 3; ++i)
        controller->onFileItemTapDown(i);
    ASSERT_EQ(controller->selectedItems().size(), 3) << "Ctrl-click adds";

    press(keyboard, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(host.toasts, QStringList { "已复制" });
    QStringList copied;
    for (const QUrl& url : clipboard.urls)
        copied.append(url.toLocalFile());
    // The items were picked in list order, but this test is about which paths are copied and not
    // their order.
    copied.sort();
    EXPECT_EQ(copied, (QStringList { spaceFolder + "/a.txt", spaceFolder + "/b.txt", spaceFolder + "/dir" }));

    keyboard.onKey(QKeyEvent(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier));
    EXPECT_FALSE(keyboard.ctrlHeld());
    // Emptied so that the check below sees what the next key does and not the earlier copy. The
    // three items are still selected, so it is the missing Ctrl that stops it.
    clipboard.urls.clear();
    press(keyboard, Qt::Key_C, Qt::NoModifier);
    EXPECT_TRUE(clipboard.urls.isEmpty()) << "C alone copies nothing";
}

TEST_F(ExplorerFixture, CopyShortcutDoesNothingForAPeer)
{
    // The peer's list is filled before the controller is made, so that row 0 exists for the tap.
    peerList = { FileItem { FileUri(QStringLiteral("sd:/a.txt")), false, 3 } };
    auto controller = remote();
    controller->keyboard().syncModifiers(Qt::ControlModifier);
    controller->onFileItemTapDown(0);
    press(controller->keyboard(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(clipboard.urls.isEmpty());
    // The shortcut is passed over in silence: no copy and no message either.
    EXPECT_TRUE(host.toasts.isEmpty());
}

TEST_F(ExplorerFixture, PastingOnlyAFolderIsRefused)
{
    write({ QStringLiteral("shown/") });
    const QString folder = env.dir.path() + QStringLiteral("/elsewhere");
    writeFile(folder + QStringLiteral("/inner.txt"), "x");
    auto controller = local(sd + QStringLiteral(":/shown"));
    // The folder is not empty, so a paste that went ahead would leave something in the target.
    clipboard.urls = urlsOf({ folder });

    press(controller->keyboard(), Qt::Key_V, Qt::ControlModifier);
    controller->showContextMenu(QPoint(10, 20));
    // One message comes from Ctrl+V and one from the context menu, which is refused before it
    // opens.
    EXPECT_EQ(host.toasts, (QStringList { "暂时不支持文件夹的粘贴", "暂时不支持文件夹的粘贴" }));
    EXPECT_FALSE(host.pasteMenuAt.has_value());
    EXPECT_TRUE(namesIn(spaceFolder + QStringLiteral("/shown")).isEmpty());

    clipboard.urls.clear();
    controller->onPasteFiles();
    controller->showContextMenu(QPoint(10, 20));
    EXPECT_EQ(host.toasts.size(), 2) << "an empty clipboard says nothing";
}

TEST_F(ExplorerFixture, PasteMenuCopiesTheFilesAndLeavesFoldersOut)
{
    const QString outside = env.dir.path() + QStringLiteral("/outside");
    writeFile(outside + QStringLiteral("/one.txt"), "1");
    writeFile(outside + QStringLiteral("/sub/two.txt"), "2");
    auto controller = local();
    // The folder stands first, so a paste that looked at the first entry alone would refuse the
    // lot. One file among the entries is enough for the menu to be offered.
    clipboard.urls = urlsOf({ outside + QStringLiteral("/sub"), outside + QStringLiteral("/one.txt") });
    controller->showContextMenu(QPoint(10, 20));
    ASSERT_EQ(host.pasteMenuAt, QPoint(10, 20));
    // Stands for the user choosing the paste entry; until then nothing has been copied.
    host.onPaste();
    ASSERT_TRUE(waitUntil([&] { return controller->explorer().fileList().size() == 1; }));
    EXPECT_EQ(namesIn(spaceFolder), QStringList { "one.txt" });
}

TEST_F(ExplorerFixture, DropOfTwoFilesAndAFolderCopiesTheFiles)
{
    const QString outside = env.dir.path() + QStringLiteral("/outside");
    writeFile(outside + QStringLiteral("/one.txt"), "1");
    writeFile(outside + QStringLiteral("/two.txt"), "2");
    writeFile(outside + QStringLiteral("/sub/three.txt"), "3");
    auto controller = local();
    // Running the task to its end covers both the copying and the new listing, so the checks below
    // need no waiting. The folder lies between the two files to show that the drop goes on past
    // it.
    runTask(controller->onDropFiles({ outside + QStringLiteral("/one.txt"), outside + QStringLiteral("/sub"),
        outside + QStringLiteral("/two.txt") }));
    EXPECT_EQ(host.toasts, QStringList { "目前暂时不支持复制文件夹" });
    EXPECT_EQ(namesIn(spaceFolder), (QStringList { "one.txt", "two.txt" }));
    EXPECT_EQ(controller->explorer().fileList().size(), 2);
}

TEST_F(ExplorerFixture, LocalMenusFollowWhatIsSelected)
{
    write({ QStringLiteral("dir/"), QStringLiteral("a.txt"), QStringLiteral("b.txt"),
        QStringLiteral("c.txt") });
    auto controller = local();
    // A reference to the controller's own list. Its rows are read below only up to the deletion,
    // which changes the list.
    const QList<FileItem>& list = controller->explorer().fileList();
    // The menu calls below count on the folder being row 0 and the files rows 1 to 3.
    ASSERT_TRUE(list[0].isDir);
    const QString open = QStringLiteral("用文件管理器打开");
    EXPECT_EQ(DesktopLocalFileExploreController::openEntryText(), open);

    EXPECT_EQ(textsOf(controller->tileMenu(1)), (QStringList { open, "重命名", "复制", "另存为", "删除" }));
    // A folder's menu has no save-as entry.
    EXPECT_EQ(textsOf(controller->tileMenu(0)), (QStringList { open, "重命名", "复制", "删除" }));

    // Two other files and the folder selected; the folder is no target of a
    // file's menu.
    controller->keyboard().syncModifiers(Qt::ControlModifier);
    for (int i : { 0, 2, 3 })
        controller->onFileItemTapDown(i);
    // Row 1 is not among the selected 0, 2 and 3, yet it joins them: the targets are 1, 2 and 3,
    // with the clicked row first and folder 0 left out. With several targets the entries for
    // opening and renaming go away.
    const QList<ExplorerMenuEntry> menu = controller->tileMenu(1);
    ASSERT_EQ(textsOf(menu), (QStringList { "复制", "另存为", "删除" }));
    EXPECT_EQ(namesOf(controller->targetSet(1, true)),
        (QStringList { list[1].uri.getFilename(), list[2].uri.getFilename(), list[3].uri.getFilename() }));
    menu[1].action();
    EXPECT_EQ(host.saved.size(), 3);
    EXPECT_EQ(host.saved.value(0), spaceFolder + QLatin1Char('/') + list[1].uri.getFilename());
    EXPECT_EQ(textsOf(controller->tileMenu(0)), (QStringList { "复制", "删除" }))
        << "a folder with others selected";

    // The same menu, taken before the save, acts on the same three files. The question names the
    // clicked one and counts all three.
    menu[2].action();
    EXPECT_EQ(host.question, QStringLiteral("删除 “a.txt” 等 3 项?"));
    host.onYes();
    ASSERT_TRUE(waitUntil([&] { return controller->explorer().fileList().size() == 1; }));
    // The folder was selected too but is still there, because it was not among the targets.
    EXPECT_EQ(namesIn(spaceFolder), QStringList { "dir" });
    EXPECT_TRUE(controller->selectedItems().isEmpty());

    // After the deletion the folder is the sole row left, and its first entry opens it.
    controller->tileMenu(0)[0].action();
    EXPECT_EQ(launcher.openedPaths, QStringList { spaceFolder + QStringLiteral("/dir") });
}

TEST_F(ExplorerFixture, DoubleClickOpensFoldersHereAndFilesOutside)
{
    write({ QStringLiteral("dir/"), QStringLiteral("dir/in.txt"), QStringLiteral("a b;$(x).txt") });
    auto controller = local();
    controller->onFileItemDoubleTap(1);
    EXPECT_EQ(launcher.openedPaths, QStringList { spaceFolder + QStringLiteral("/a b;$(x).txt") })
        << "the path goes to the launcher as it is";
    controller->onFileItemDoubleTap(0);
    ASSERT_TRUE(
        waitUntil([&] { return controller->explorer().currentDir().uri() == sd + QStringLiteral(":/dir"); }));
    // The listing is awaited on its own, since the current folder can change before the new list
    // is in.
    ASSERT_TRUE(
        waitUntil([&] { return namesOf(controller->explorer().fileList()) == QStringList { "in.txt" }; }));
}

TEST_F(ExplorerFixture, FoldersPastedOrDroppedOnAPeerAreSentWithTheirTree)
{
    const QString outside = env.dir.path() + QStringLiteral("/outside");
    writeFile(outside + QStringLiteral("/album/a.txt"), "a");
    writeFile(outside + QStringLiteral("/album/sub/b.txt"), "b");
    writeFile(outside + QStringLiteral("/notes/c.txt"), "c");
    writeFile(outside + QStringLiteral("/loose.txt"), "d");
    auto controller = remote();
    NodeQuaymoverMgr& mgr = transferMgrs.getTransferMgr(peerNode());
    auto sentFolders = [&] {
        QStringList names;
        // The peer's manager lists loose files and folders alike, so the cast picks out the
        // folders, and the state leaves out those still on their way.
        for (const auto& item : mgr.items()) {
            if (const auto* folder = dynamic_cast<const FolderUploadItem*>(item.get());
                folder && folder->state() == QuaymoverState::QS_UPLOADED)
                names.append(folder->getFilename());
        }
        return names;
    };

    clipboard.urls = urlsOf({ outside + QStringLiteral("/album") });
    controller->showContextMenu(QPoint(5, 5));
    ASSERT_TRUE(host.pasteMenuAt.has_value()) << "a peer takes folders";
    // The menu above was only checked for being offered; the paste itself goes through the
    // shortcut, so the album is sent once.
    press(controller->keyboard(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return sentFolders().size() == 1; }));
    // Each entry is the parent and the new name. The album is made before "sub", which needs it as
    // its parent.
    EXPECT_EQ(transferClient.foldersMade, (QStringList { "sd:|album", "sd:/album|sub" }));
    EXPECT_EQ(transferClient.uploadsStarted, (QStringList { "a.txt", "b.txt" }));
    EXPECT_EQ(host.toasts, QStringList { "开始上传，可在传输列表中查看" });

    // A mixed drop splits in two: the folder goes straight to the transfer manager, while the
    // loose file opens an upload session at the host.
    runTask(controller->onDropFiles(
        { outside + QStringLiteral("/notes"), outside + QStringLiteral("/loose.txt") }));
    ASSERT_TRUE(waitUntil([&] { return sentFolders().size() == 2; }));
    ASSERT_TRUE(host.upload) << "the loose file goes through the adding dialog";
    EXPECT_EQ(host.upload->fileName(0), QStringLiteral("loose.txt"));
    EXPECT_TRUE(transferClient.uploadsStarted.contains(QStringLiteral("c.txt")));
}
