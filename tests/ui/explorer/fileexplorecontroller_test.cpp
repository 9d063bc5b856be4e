/*
 * Exercises browsing, naming, renaming and adding files through the explorer's controllers, with
 * real files in a temporary storage space. A typical test writes files, creates a controller that
 * lists them, triggers an action and then answers the dialog through the callback kept by the
 * recording host. An empty string from that callback means the name was accepted, and other text
 * is the refusal to show. Accepted work goes on after the callback returns, so tests wait for the
 * listing, the disk or a toast to change before they check the result.
 */
#include "ui/explorer/fileexplorecontroller.h"

#include "tests/ui/explorer/explorerfixture.h"

#include <QDir>
#include <QFile>

// The root has no path bar, whether written "sd:" or "sd:/". Below it the bar starts with the
// root, labelled "/", and adds one entry for each folder. The last case mixes a backslash with a
// doubled slash and must give the same entries as "sd:/a/b".
TEST_F(ExplorerFixture, PathBarListsTheFoldersFromTheRoot)
{
    const struct
    {
        const char* folder;
        QStringList uris;
        QStringList labels;
    } cases[] = {
        { "sd:", {}, {} },
        { "sd:/", {}, {} },
        { "sd:/a", { "sd:", "sd:/a" }, { "/", "a" } },
        { "sd:/a/b", { "sd:", "sd:/a", "sd:/a/b" }, { "/", "a", "b" } },
        { "sd:\\a//b", { "sd:", "sd:/a", "sd:/a/b" }, { "/", "a", "b" } },
    };
    // Only the path is worked on here; no listing is run, so the folders need not exist.
    auto explorer = LocalFileExplorer::dirUri(services(), FileUri());
    for (const auto& c : cases) {
        explorer->setCurrentDir(FileUri(QString::fromUtf8(c.folder)));
        QStringList uris;
        QStringList labels;
        for (const DirItem& entry : explorer->getDirItemList()) {
            uris.append(entry.uri.uri());
            labels.append(entry.label());
        }
        EXPECT_EQ(uris, c.uris) << c.folder;
        EXPECT_EQ(labels, c.labels) << c.folder;
    }
}

TEST_F(ExplorerFixture, NavigationThroughThePathBarAndBack)
{
    write({ QStringLiteral("a/b/"), QStringLiteral("a/b/deep.txt"), QStringLiteral("top.txt") });
    auto controller = local(sd + QStringLiteral(":/a/b"));
    EXPECT_EQ(namesOf(controller->explorer().fileList()), QStringList { "deep.txt" });
    EXPECT_FALSE(controller->isRootDir());

    runTask(controller->gotoPreDir());
    EXPECT_EQ(controller->explorer().currentDir().uri(), sd + QStringLiteral(":/a"));
    EXPECT_EQ(namesOf(controller->explorer().fileList()), QStringList { "b" });

    // In sd:/a the bar holds the root and "a", so bar[0] leads to the root.
    const QList<DirItem> bar = controller->explorer().getDirItemList();
    ASSERT_EQ(bar.size(), 2);
    controller->onDirItemTap(bar[0]);
    // The tap hands back no task to run, so the test waits for the list. The folder "a" shows one
    // entry and the root two ("a" and "top.txt"), so a size of 2 can't be the old list.
    ASSERT_TRUE(waitUntil([&] { return controller->explorer().fileList().size() == 2; }));
    EXPECT_TRUE(controller->isRootDir());
    EXPECT_TRUE(controller->explorer().getDirItemList().isEmpty()) << "no path bar at the root";
    // The overlay count is compared with itself, because the earlier moves may have raised it; an
    // unchanged count shows that no further load went under an overlay.
    const int overlays = host.overlays;
    runTask(controller->gotoPreDir());
    EXPECT_EQ(host.overlays, overlays) << "nothing above the root to load";
}

TEST(FolderNameChecks, LengthThenCharactersThenExistingNames)
{
    const QList<FileItem> list { FileItem { FileUri(QStringLiteral("sd:/taken.txt")) },
        FileItem { FileUri(QStringLiteral("sd:/photos")), true } };
    // 51 characters with a forbidden one at the end break two rules at once, so the expected
    // refusal shows that length is checked first.
    const QString tooLong = QString(50, QLatin1Char('x')) + QLatin1Char('?');
    const QString longRefusal = QStringLiteral("名称要少于50个字");
    const QString charRefusal = QStringLiteral("不能包含特殊字符或换行符");
    const QString takenRefusal = QStringLiteral("名称已存在");
    struct Case
    {
        QString name;
        QString refusal;
    };
    // The limit counts characters, not bytes: 50 Chinese characters pass though they take 150
    // bytes in UTF-8, and 51 letters are refused. "Taken.txt" passes beside "taken.txt" because
    // names are compared with their case.
    QList<Case> cases {
        { QString(50, QChar(u'字')), QString() },
        { QString(51, QLatin1Char('a')), longRefusal },
        { tooLong, longRefusal },
        { QStringLiteral("a\nb"), charRefusal },
        { QStringLiteral("taken.txt"), takenRefusal },
        { QStringLiteral("photos"), takenRefusal },
        { QStringLiteral("Taken.txt"), QString() },
    };
    // Each of the nine characters is tried alone between two plain letters, so a refusal can only
    // come from that character.
    for (QChar special : QStringLiteral("\\/:*?\"<>|"))
        cases.append({ QStringLiteral("a") + special + QStringLiteral("b"), charRefusal });
    for (const Case& c : cases)
        EXPECT_EQ(FileExploreController::checkNewFolderName(c.name, list), c.refusal) << c.name.toStdString();

    // A rename may keep its own name, but not take another entry's.
    EXPECT_EQ(
        FileExploreController::checkRenameName(QStringLiteral("photos"), QStringLiteral("photos"), list),
        QString());
    EXPECT_EQ(
        FileExploreController::checkRenameName(QStringLiteral("taken.txt"), QStringLiteral("photos"), list),
        takenRefusal);
    EXPECT_EQ(FileExploreController::checkRenameName(QStringLiteral("a|b"), QStringLiteral("photos"), list),
        charRefusal);
}

TEST_F(ExplorerFixture, NewFolderDialogKeepsRefusedNamesOpen)
{
    write({ QStringLiteral("taken/") });
    auto controller = local();
    controller->onNewFolder();
    ASSERT_TRUE(host.input.has_value());
    EXPECT_EQ(host.input->hint, QStringLiteral("请输入文件夹名,名称要少于50个字,不能包含特殊字符"));
    EXPECT_EQ(host.input->title, QStringLiteral("新建文件夹"));

    // The same callback is called twice: a refusal must leave it usable, as the user corrects the
    // name in the open dialog.
    EXPECT_EQ(host.onConfirm(QStringLiteral("taken")), QStringLiteral("名称已存在"));
    EXPECT_EQ(host.onConfirm(QStringLiteral("fresh")), QString());
    // The listing grows from one entry to two once the folder is made and listed again, so the
    // disk is read only after that.
    ASSERT_TRUE(waitUntil([&] { return controller->explorer().fileList().size() == 2; }));
    EXPECT_EQ(namesIn(spaceFolder), (QStringList { "fresh", "taken" }));
}

TEST_F(ExplorerFixture, LocalRenameOfFoldersAndFiles)
{
    write({ QStringLiteral("old/"), QStringLiteral("file.txt"), QStringLiteral("taken.txt") });
    auto controller = local();
    // The cases build on each other: the second expects "new" on disk, left there by the first, so
    // their order matters.
    const struct
    {
        const char* from;
        const char* hint;
        const char* to;
        QStringList after;
    } cases[] = {
        { "old", "请输入文件夹名,名称要少于50个字,不能包含特殊字符", "new",
            { "file.txt", "new", "taken.txt" } },
        { "file.txt", "请输入文件名,名称要少于50个字,不能包含特殊字符", "notes.md",
            { "new", "notes.md", "taken.txt" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        // Fetched anew on each pass, because the rename before it has changed the listing.
        const QList<FileItem>& list = controller->explorer().fileList();
        const auto item = std::find_if(list.cbegin(), list.cend(),
            [&](const FileItem& entry) { return entry.uri.getFilename() == QLatin1String(c.from); });
        ASSERT_NE(item, list.cend());
        // Cleared so that a dialog left from the previous pass can't satisfy the check below.
        host.input.reset();
        controller->onRename(*item);
        ASSERT_TRUE(host.input.has_value());
        EXPECT_EQ(host.input->hint, QString::fromUtf8(c.hint));
        EXPECT_EQ(host.input->initText, QString::fromUtf8(c.from));
        EXPECT_EQ(host.input->title, QStringLiteral("重命名"));
        EXPECT_EQ(host.onConfirm(QStringLiteral("taken.txt")), QStringLiteral("名称已存在"))
            << "the name checks hold for files too";
        EXPECT_EQ(host.onConfirm(QString::fromUtf8(c.to)), QString());
        ASSERT_TRUE(waitUntil([&] { return namesIn(spaceFolder) == c.after; }));
        // The disk changes before the listing does; without this second wait the next pass could
        // search an outdated list.
        ASSERT_TRUE(waitUntil([&] { return namesOf(controller->explorer().fileList()).contains(c.to); }));
    }
    EXPECT_TRUE(host.toasts.isEmpty()) << "refusals show under the field";
}

TEST_F(ExplorerFixture, LocalFailuresAreShownWithTheirReason)
{
    write({ QStringLiteral("gone.txt") });
    auto controller = local();
    // Kept as a copy, so the entry outlives both the file and any later listing.
    const FileItem gone = controller->explorer().fileList().value(0);
    // Changed behind the listing's back.
    QFile::remove(spaceFolder + QStringLiteral("/gone.txt"));
    // The controller has not listed again, so it does not know "clash". The name check therefore
    // accepts it, and the failure comes only from the disk, as a toast and not as a refusal under
    // the field.
    write({ QStringLiteral("clash") });

    controller->onNewFolder();
    ASSERT_EQ(host.onConfirm(QStringLiteral("clash")), QString());
    ASSERT_TRUE(waitUntil([&] { return host.toasts.size() == 1; }));
    EXPECT_EQ(host.toasts.last(), QStringLiteral("创建文件夹失败")) << "the reason says no more than that";

    controller->onRename(gone);
    ASSERT_EQ(host.onConfirm(QStringLiteral("kept.txt")), QString());
    ASSERT_TRUE(waitUntil([&] { return host.toasts.size() == 2; }));
    EXPECT_EQ(host.toasts.last(), QStringLiteral("重命名失败：非文件"));
}

TEST_F(ExplorerFixture, ListFailureKeepsTheOldListAndSaysWhy)
{
    write({ QStringLiteral("a.txt") });
    auto controller = local();
    ASSERT_EQ(controller->explorer().fileList().size(), 1);
    // No space has this id, so the listing fails; the entry from before must stay, with one toast
    // giving the reason.
    runTask(controller->onChangeFolder(FileUri(QStringLiteral("nospace:"))));
    EXPECT_EQ(controller->explorer().fileList().size(), 1);
    ASSERT_EQ(host.toasts.size(), 1);
    EXPECT_FALSE(host.toasts[0].isEmpty());
}

TEST_F(ExplorerFixture, AddingLocalFilesCopiesThemBesideTheOthers)
{
    write({ QStringLiteral("a.txt") });
    const QString outside = env.dir.path() + QStringLiteral("/outside/a.txt");
    writeFile(outside, "other a");
    auto controller = local();
    // An empty selection must add nothing, which the total of two entries after the next call
    // confirms.
    runTask(controller->addFilesToCur({}));
    runTask(controller->addFilesToCur({ outside }));
    EXPECT_EQ(namesOf(controller->explorer().fileList()).size(), 2);
    // The added file has the name of one already there, so it gets a suffix and the existing file
    // keeps its name.
    EXPECT_EQ(namesIn(spaceFolder), (QStringList { "a.txt", "a_1.txt" }));
}

TEST_F(ExplorerFixture, ListingIsShownFoldersFirstInReadingOrder)
{
    write({ QStringLiteral("photo 10.jpg"), QStringLiteral("Zebra/"), QStringLiteral("photo 2.jpg"),
        QStringLiteral("apple.txt"), QStringLiteral("Banana.txt"), QStringLiteral("archive/") });
    auto controller = local(sd + QStringLiteral(":"));
    // Sorting by character code would put "Zebra" before "archive" and "photo 10" before "photo
    // 2". The expected order ignores case and compares digits as numbers, with folders ahead of
    // files.
    EXPECT_EQ(namesOf(controller->explorer().fileList()),
        (QStringList { "archive", "Zebra", "apple.txt", "Banana.txt", "photo 2.jpg", "photo 10.jpg" }));
}
