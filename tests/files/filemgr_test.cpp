/*
 * Exercises the file manager on a real temporary folder: listing, creating, renaming, deleting,
 * copying in and choosing the path for an upload. FileMgrTest offers two views of one space, uris
 * built from sd for the calls and plain paths built from folder for setting up and for looking at
 * the disk afterwards. Results are checked for the exact error, since callers can tell a malformed
 * uri, an unknown space and a wrong kind of entry apart. Within a test, later steps often build on
 * what earlier ones left, so their order matters.
 */
#include "files/filemgr.h"

#include "core/errorreporter.h"
#include "files/fileerrors.h"
#include "tests/files/filestestenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
struct FileMgrTest : ::testing::Test
{
    FilesTestEnv env;
    QString sd = env.space(QStringLiteral("space"));
    QString folder = env.dir.path() + QStringLiteral("/space/");

    // The path must be empty or begin with a slash: the empty one gives "sd:" and "/a" gives
    // "sd:/a", with the real id in place of sd.
    FileUri uri(const QString& path) const { return FileUri(sd + QLatin1Char(':') + path); }

    QStringList listedUris(const FileUri& at)
    {
        // The function returns a value, so ASSERT macros cannot be used in it. After a failure,
        // value_or supplies an empty list and the caller's comparison fails without a crash.
        const auto result = runTask(env.fileMgr.getFileList(at));
        EXPECT_TRUE(result.isSuccess());
        QStringList out;
        for (const FileItem& item : result.data().value_or(QList<FileItem>()))
            out.append(item.uri.uri());
        return out;
    }
};

void expectError(const ComExeResult<QString>& result, const CommonError& error)
{
    // ASSERT leaves only this helper, so the calling test goes on with its next step after a
    // failure.
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.errorValue(), error);
}
}

TEST_F(FileMgrTest, BothRootFormsListTheSameChildren)
{
    writeFile(folder + QStringLiteral("a.txt"), "x");
    // Both "sd:" and "sd:/" mean the root, and the children's uris come out the same, with a
    // single slash after the colon.
    EXPECT_EQ(listedUris(uri(QString())), QStringList { sd + QStringLiteral(":/a.txt") });
    EXPECT_EQ(listedUris(uri(QStringLiteral("/"))), QStringList { sd + QStringLiteral(":/a.txt") });
}

TEST_F(FileMgrTest, FoldersComeFirstWithSizesAndTimesOnlyForFiles)
{
    // With a, b.txt and c, sorting by name alone would put the file in the middle. It is expected
    // last, at index 2, while the order of the two folders is left open by sorting them below.
    writeFile(folder + QStringLiteral("b.txt"), "hello");
    QDir().mkpath(folder + QStringLiteral("a"));
    QDir().mkpath(folder + QStringLiteral("c"));
    const auto result = runTask(env.fileMgr.getFileList(uri(QStringLiteral("/"))));
    ASSERT_TRUE(result.isSuccess());
    const QList<FileItem>& items = *result.data();
    ASSERT_EQ(items.size(), 3);
    QStringList dirs { items[0].uri.uri(), items[1].uri.uri() };
    dirs.sort();
    EXPECT_EQ(dirs, (QStringList { sd + QStringLiteral(":/a"), sd + QStringLiteral(":/c") }));
    EXPECT_TRUE(items[0].isDir && items[1].isDir);
    EXPECT_EQ(items[0].fileSize, 0);
    EXPECT_EQ(items[0].modifyTimeMs, 0);
    EXPECT_EQ(items[2].uri.uri(), sd + QStringLiteral(":/b.txt"));
    EXPECT_FALSE(items[2].isDir);
    EXPECT_EQ(items[2].fileSize, 5);
    EXPECT_EQ(items[2].modifyTimeMs,
        QFileInfo(folder + QStringLiteral("b.txt")).lastModified().toMSecsSinceEpoch());
}

TEST_F(FileMgrTest, ListingFailures)
{
    writeFile(folder + QStringLiteral("b.txt"), "x");
    // The error tells how far the call got. Text without a space id or a colon is invalidUri; an
    // unknown space or a path that leaves its root is notExist; a path that is fine but names no
    // folder is invalidFolder. In /a/../../x the first ".." cancels a and the second one leaves
    // the root.
    const std::pair<QString, CommonError> cases[] = {
        { QStringLiteral(":abc"), FileErrors::invalidUri() },
        { QStringLiteral("abc"), FileErrors::invalidUri() },
        { QStringLiteral("nosuch:/"), FileErrors::notExist() },
        { sd + QStringLiteral(":/a/../../x"), FileErrors::notExist() },
        { sd + QStringLiteral("://host/share"), FileErrors::notExist() },
#ifdef Q_OS_WIN
        { sd + QStringLiteral(":/C:/Windows"), FileErrors::notExist() },
#else
        // An ordinary folder name here, which does not exist.
        { sd + QStringLiteral(":/C:/Windows"), FileErrors::invalidFolder() },
#endif
        { sd + QStringLiteral(":/missing"), FileErrors::invalidFolder() },
        { sd + QStringLiteral(":/b.txt"), FileErrors::invalidFolder() },
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text.toStdString());
        const auto items = runTask(env.fileMgr.getFileList(FileUri(text)));
        ASSERT_FALSE(items.isSuccess());
        EXPECT_EQ(items.errorValue(), error);
        const auto json = runTask(env.fileMgr.listFolderJson(FileUri(text)));
        ASSERT_FALSE(json.isSuccess());
        EXPECT_EQ(json.errorValue(), error);
    }
}

TEST_F(FileMgrTest, NewFolder)
{
    writeFile(folder + QStringLiteral("f.txt"), "x");
    EXPECT_TRUE(runTask(env.fileMgr.newFolder(uri(QStringLiteral("/")), QStringLiteral("new"))).isSuccess());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("new")).isDir());
    // An existing folder is fine.
    EXPECT_TRUE(runTask(env.fileMgr.newFolder(uri(QString()), QStringLiteral("new"))).isSuccess());
    EXPECT_TRUE(
        runTask(env.fileMgr.newFolder(uri(QStringLiteral("/new")), QStringLiteral("深 层"))).isSuccess());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("new/深 层")).isDir());

    // Only an existing folder counts as success. A file that already has the name makes the call
    // fail.
    expectError(runTask(env.fileMgr.newFolder(uri(QStringLiteral("/")), QStringLiteral("f.txt"))),
        FileErrors::newFolderFailed());
    expectError(runTask(env.fileMgr.newFolder(uri(QStringLiteral("/f.txt")), QStringLiteral("n"))),
        FileErrors::notDir());
    expectError(runTask(env.fileMgr.newFolder(uri(QStringLiteral("/missing")), QStringLiteral("n"))),
        FileErrors::notDir());
    // A uri that names no space yields no folder and gives notDir, whereas a well-formed uri for
    // an unknown space gives invalidParams.
    expectError(runTask(env.fileMgr.newFolder(FileUri(QStringLiteral("abc")), QStringLiteral("n"))),
        FileErrors::notDir());
    expectError(runTask(env.fileMgr.newFolder(FileUri(QStringLiteral("gone:/")), QStringLiteral("n"))),
        CommonErrors::invalidParams());
}

TEST_F(FileMgrTest, RenameFolder)
{
    QDir().mkpath(folder + QStringLiteral("old/inner"));
    QDir().mkpath(folder + QStringLiteral("taken"));
    writeFile(folder + QStringLiteral("f.txt"), "x");

    EXPECT_TRUE(
        runTask(env.fileMgr.renameFolder(uri(QStringLiteral("/old")), QStringLiteral("new"))).isSuccess());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("new/inner")).isDir());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("old")));

    // An existing (even empty) folder is never replaced.
    expectError(runTask(env.fileMgr.renameFolder(uri(QStringLiteral("/new")), QStringLiteral("taken"))),
        FileErrors::renameFailed());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("new/inner")).isDir());
    expectError(runTask(env.fileMgr.renameFolder(uri(QStringLiteral("/new")), QStringLiteral("f.txt"))),
        FileErrors::renameFailed());
    // The root stands for the space's own folder, so it cannot be renamed, whichever of its two
    // forms is used.
    expectError(runTask(env.fileMgr.renameFolder(uri(QStringLiteral("/")), QStringLiteral("x"))),
        FileErrors::renameFailed());
    expectError(
        runTask(env.fileMgr.renameFolder(uri(QString()), QStringLiteral("x"))), FileErrors::renameFailed());
    expectError(runTask(env.fileMgr.renameFolder(uri(QStringLiteral("/f.txt")), QStringLiteral("g.txt"))),
        FileErrors::notDir());
    expectError(runTask(env.fileMgr.renameFolder(FileUri(QStringLiteral("gone:/a")), QStringLiteral("x"))),
        CommonErrors::invalidParams());
}

TEST_F(FileMgrTest, RenameToItsOwnNameOrAnotherCase)
{
    QDir().mkpath(folder + QStringLiteral("Photos/inner"));
    // Each row starts from the spelling the one before left behind. Where the file system ignores
    // case, the new name already "exists" as the folder itself, so a plain check for a taken name
    // would wrongly refuse these renames.
    const std::pair<const char*, const char*> cases[] = {
        { "Photos", "Photos" },
        { "Photos", "photos" },
        { "photos", "PHOTOS" },
    };
    for (const auto& [from, to] : cases) {
        SCOPED_TRACE(std::string(from) + " -> " + to);
        const auto result = runTask(env.fileMgr.renameFolder(
            uri(QStringLiteral("/") + QString::fromUtf8(from)), QString::fromUtf8(to)));
        EXPECT_TRUE(result.isSuccess());
        // The listing shows the spelling stored on disk. An existence check would accept the old
        // spelling too where case is ignored.
        EXPECT_EQ(
            QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList { QString::fromUtf8(to) });
        EXPECT_TRUE(QFileInfo(folder + QString::fromUtf8(to) + QStringLiteral("/inner")).isDir());
    }
}

TEST_F(FileMgrTest, RenameFileNeverReplacesAnEntry)
{
    // Run in order on one folder: each case starts from what the ones before left.
    writeFile(folder + QStringLiteral("a.txt"), "a");
    writeFile(folder + QStringLiteral("taken.txt"), "taken");
    QDir().mkpath(folder + QStringLiteral("empty"));
    QDir().mkpath(folder + QStringLiteral("dir"));
    // An empty error means that the rename succeeds. A file's own name, or that name in another
    // case, is not taken, but any other entry blocks it, even an empty folder. "x/y.txt" and ".."
    // are refused because a new name has to be a single component. A folder, a missing entry and
    // the root all answer notFile before the new name matters.
    const struct
    {
        const char* from;
        const char* to;
        std::optional<CommonError> error;
        QStringList after;
    } cases[] = {
        { "/a.txt", "b.txt", std::nullopt, { "b.txt", "dir", "empty", "taken.txt" } },
        { "/b.txt", "taken.txt", FileErrors::renameFailed(), { "b.txt", "dir", "empty", "taken.txt" } },
        { "/b.txt", "empty", FileErrors::renameFailed(), { "b.txt", "dir", "empty", "taken.txt" } },
        { "/b.txt", "b.txt", std::nullopt, { "b.txt", "dir", "empty", "taken.txt" } },
        { "/b.txt", "B.txt", std::nullopt, { "B.txt", "dir", "empty", "taken.txt" } },
        { "/B.txt", "x/y.txt", FileErrors::renameFailed(), { "B.txt", "dir", "empty", "taken.txt" } },
        { "/B.txt", "..", FileErrors::renameFailed(), { "B.txt", "dir", "empty", "taken.txt" } },
        { "/dir", "d2", FileErrors::notFile(), { "B.txt", "dir", "empty", "taken.txt" } },
        { "/missing.txt", "m.txt", FileErrors::notFile(), { "B.txt", "dir", "empty", "taken.txt" } },
        { "/", "root", FileErrors::notFile(), { "B.txt", "dir", "empty", "taken.txt" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const auto result
            = runTask(env.fileMgr.renameFile(uri(QString::fromUtf8(c.from)), QString::fromUtf8(c.to)));
        if (c.error)
            expectError(result, *c.error);
        else
            EXPECT_TRUE(result.isSuccess()) << result.errorValue().message.toStdString();
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // Brings the names into the table's order, by character code, where the capital in "B.txt"
        // comes before the small letters.
        names.sort();
        EXPECT_EQ(names, c.after);
    }
    // The names alone would not show that one file's content had been written over another's, so
    // both files are read as well.
    EXPECT_EQ(readFile(folder + QStringLiteral("taken.txt")), "taken");
    EXPECT_EQ(readFile(folder + QStringLiteral("B.txt")), "a");
    expectError(runTask(env.fileMgr.renameFile(FileUri(QStringLiteral("gone:/B.txt")), QStringLiteral("x"))),
        CommonErrors::invalidParams());
    expectError(runTask(env.fileMgr.renameFile(FileUri(QStringLiteral("abc")), QStringLiteral("x"))),
        FileErrors::notFile());
}

TEST_F(FileMgrTest, DeleteFileUri)
{
    writeFile(folder + QStringLiteral("f.txt"), "x");
    writeFile(folder + QStringLiteral("tree/a/b.txt"), "x");
    QDir().mkpath(folder + QStringLiteral("kept"));
    writeFile(folder + QStringLiteral("kept/k.txt"), "k");
    // One link sits inside the folder to be deleted and the other is deleted directly. Both point
    // at "kept", whose file must outlive the two deletions.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("kept"), folder + QStringLiteral("tree/link")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("kept"), folder + QStringLiteral("linkdir")));

    EXPECT_TRUE(runTask(env.fileMgr.deleteFileUri(uri(QStringLiteral("/f.txt")))).isSuccess());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("f.txt")));
    // A folder goes with everything in it, but a link inside is removed, not followed.
    EXPECT_TRUE(runTask(env.fileMgr.deleteFileUri(uri(QStringLiteral("/tree")))).isSuccess());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("tree")));
    EXPECT_TRUE(runTask(env.fileMgr.deleteFileUri(uri(QStringLiteral("/linkdir")))).isSuccess());
    // isSymLink() looks at the link itself, while exists() would follow it and also say no for a
    // link that is left dangling.
    EXPECT_FALSE(QFileInfo(folder + QStringLiteral("linkdir")).isSymLink());
    EXPECT_EQ(readFile(folder + QStringLiteral("kept/k.txt")), QByteArray("k"));

    // Deleting what is not there succeeds, as the wanted state already holds, and so does a uri
    // that names no space. An unknown space further down is an error and not something already
    // gone.
    EXPECT_TRUE(runTask(env.fileMgr.deleteFileUri(uri(QStringLiteral("/vanished.txt")))).isSuccess());
    EXPECT_TRUE(runTask(env.fileMgr.deleteFileUri(FileUri(QStringLiteral("abc")))).isSuccess());
    expectError(runTask(env.fileMgr.deleteFileUri(uri(QStringLiteral("/")))), FileErrors::deleteFailed());
    expectError(runTask(env.fileMgr.deleteFileUri(uri(QString()))), FileErrors::deleteFailed());
    expectError(runTask(env.fileMgr.deleteFileUri(FileUri(QStringLiteral("gone:/a")))),
        CommonErrors::invalidParams());
    EXPECT_TRUE(QDir(folder).exists());
}

TEST_F(FileMgrTest, AddFileToDiskNeverOverwrites)
{
    const QString local = env.dir.path() + QStringLiteral("/local/");
    // photo.jpg and photo_1.jpg are both taken in the space, so the copy must become photo_2.jpg.
    // The file "notes" has no extension but lies in a folder with a dot in its name: splitting the
    // full path at its last dot would cut inside "backup.old", whereas the right result is
    // notes_1.
    writeFile(local + QStringLiteral("photo.jpg"), "new photo");
    writeFile(local + QStringLiteral("backup.old/notes"), "new notes");
    writeFile(local + QStringLiteral("clash.txt"), "c");
    writeFile(folder + QStringLiteral("photo.jpg"), "0");
    writeFile(folder + QStringLiteral("photo_1.jpg"), "1");
    writeFile(folder + QStringLiteral("notes"), "n");
    QDir().mkpath(folder + QStringLiteral("clash.txt"));
    QStringList reports;
    // The hook refers to the local list of reports, so it has to be cleared before the test ends.
    ErrorReporter::setCrashHook([&](const QString& text) { reports.append(text); });

    // The missing file comes second, which shows that the ones after it are still copied. It
    // causes no report, and the call as a whole succeeds even though one copy fails.
    const auto result = runTask(env.fileMgr.addFileToDisk(
        { local + QStringLiteral("photo.jpg"), local + QStringLiteral("missing.bin"),
            local + QStringLiteral("backup.old/notes"), local + QStringLiteral("clash.txt") },
        uri(QStringLiteral("/"))));
    ErrorReporter::setCrashHook({});

    EXPECT_TRUE(result.isSuccess());
    EXPECT_EQ(readFile(folder + QStringLiteral("photo_2.jpg")), QByteArray("new photo"));
    EXPECT_EQ(readFile(folder + QStringLiteral("photo.jpg")), QByteArray("0"));
    EXPECT_EQ(readFile(folder + QStringLiteral("notes_1")), QByteArray("new notes"));
    EXPECT_EQ(readFile(folder + QStringLiteral("notes")), QByteArray("n"));
    // A folder of the same name is not "taken", so the copy onto it fails.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("文件复制失败")));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("clash.txt")).isDir());
    // These are photo.jpg, photo_1.jpg, photo_2.jpg, notes and notes_1. clash.txt is a folder and
    // not counted, and the missing file has left nothing behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 5);

    expectError(runTask(env.fileMgr.addFileToDisk(
                    { local + QStringLiteral("photo.jpg") }, uri(QStringLiteral("/notes")))),
        FileErrors::notDir());
}

TEST_F(FileMgrTest, UploadTargetIsTheLastComponentInsideTheFolder)
{
    QDir().mkpath(folder + QStringLiteral("in"));
    // Whatever stands before the last slash or backslash is dropped, so "../../x" and "C:\temp\x"
    // both end up as "x" in the chosen folder.
    const std::pair<const char*, const char*> stored[] = {
        { "a.txt", "in/a.txt" },
        { "../../x", "in/x" },
        { "C:\\temp\\x", "in/x" },
        { "/etc/passwd", "in/passwd" },
    };
    for (const auto& [name, path] : stored) {
        const auto target = env.fileMgr.resolveForWrite(uri(QStringLiteral("/in")), QString::fromUtf8(name));
        ASSERT_TRUE(target.isSuccess()) << name;
        EXPECT_EQ(target.data()->path, folder + QString::fromUtf8(path)) << name;
    }
    // What counts is the part that remains after the cut: "dir/" leaves nothing and "a\.." leaves
    // "..". The device name CON is refused on every platform, not just on Windows.
    for (const char* name : { "", "..", "dir/", "a\\..", "CON" }) {
        const auto target = env.fileMgr.resolveForWrite(uri(QStringLiteral("/in")), QString::fromUtf8(name));
        ASSERT_FALSE(target.isSuccess()) << name;
        EXPECT_EQ(target.errorValue(), FileErrors::internalError()) << name;
    }
    // A missing folder, an unknown space and an empty uri all give folderMissing here, while the
    // calls that change files answer invalidParams for an unknown space.
    for (const FileUri& dir :
        { uri(QStringLiteral("/missing")), FileUri(QStringLiteral("gone:/")), FileUri() }) {
        const auto target = env.fileMgr.resolveForWrite(dir, QStringLiteral("a.txt"));
        ASSERT_FALSE(target.isSuccess()) << dir.uri().toStdString();
        EXPECT_EQ(target.errorValue(), FileErrors::folderMissing());
    }
}
