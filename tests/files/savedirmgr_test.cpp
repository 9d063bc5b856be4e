/*
 * Checks the list of storage spaces a SaveDirMgr keeps, both as getItems() offers it and as
 * savedirlist.json stores it, in real temporary directories. A FilesTestEnv comes with its manager
 * already initialised; the tests run its tasks to their end with runTask and then look at memory
 * and disk. The two views differ: built-in spaces are listed but not stored, and a space whose
 * folder is missing is stored but not listed. The parameterised suite builds its manager by hand,
 * because a damaged list file has to be in place before init() runs.
 */
#include "files/savedirmgr.h"

#include "tests/files/filestestenv.h"

#include <QDir>

namespace {
// Keeps the list's order, so one comparison with the result checks count, order and identity
// together.
QStringList ids(const QList<SaveDirItem>& items)
{
    QStringList out;
    for (const SaveDirItem& item : items)
        out.append(item.sdId);
    return out;
}

// Adds no separator, so root() has to end in a slash.
QString listFile(const FilesTestEnv& env)
{
    return env.root() + QStringLiteral("savedirlist.json");
}
}

TEST(SaveDirMgr, FirstStartHasOnlyTheBuiltInSpaces)
{
    FilesTestEnv plain;
    ASSERT_TRUE(plain.saveDirMgr.isInited());
    const QList<SaveDirItem> items = plain.saveDirMgr.getItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].sdId, QStringLiteral("sddefault"));
    EXPECT_EQ(items[0].name, QStringLiteral("默认存储空间"));
    EXPECT_EQ(items[0].path, plain.root() + QStringLiteral("file/"));
    EXPECT_TRUE(items[0].isDefault);
    EXPECT_TRUE(QDir(items[0].path).exists());
    // Starting up writes nothing; the list file is there only after a save.
    EXPECT_FALSE(QFile::exists(listFile(plain)));

    QTemporaryDir home;
    const QString downloads = home.path() + QStringLiteral("/Downloads/");
    QDir().mkpath(downloads);
    // The downloads folder handed to the environment becomes a second built-in space, after the
    // default one, but only if it exists. That is why it is created first, and why the /Nowhere/
    // case below lists the default alone.
    FilesTestEnv withDownloads(downloads);
    EXPECT_EQ(ids(withDownloads.saveDirMgr.getItems()), (QStringList { "sddefault", "sddefaultdownloads" }));
    EXPECT_EQ(withDownloads.saveDirMgr.getItems()[1].name, QStringLiteral("下载"));
    EXPECT_FALSE(withDownloads.saveDirMgr.getItems()[1].isDefault);

    FilesTestEnv missingDownloads(home.path() + QStringLiteral("/Nowhere/"));
    EXPECT_EQ(ids(missingDownloads.saveDirMgr.getItems()), QStringList { "sddefault" });
}

TEST(SaveDirMgr, AddedSpaceIsStoredAndOfferedToPeersWithoutItsPath)
{
    FilesTestEnv env;
    const QString sdId = env.space(QStringLiteral("photos"));
    // An id is the clock's milliseconds, an underscore and a counter: at 1000 ms the first would
    // be 1000_0. This holds only while the test clock stands still between adding and comparing.
    EXPECT_EQ(sdId, QString::number(env.clock.nowMs()) + QStringLiteral("_0"));

    const QByteArray expected = QStringLiteral(R"([{"path":"%1","name":"photos","sdId":"%2"}])")
                                    .arg(env.dir.path() + QStringLiteral("/photos"), sdId)
                                    .toUtf8();
    // Compared byte for byte: compact JSON, keys in the order path, name, sdId, and no entry for
    // the default space.
    EXPECT_EQ(readFile(listFile(env)), expected);

    nlohmann::ordered_json peers = nlohmann::ordered_json::array();
    for (const SaveDirItem& item : env.saveDirMgr.getItems())
        peers.push_back(item.toBean().toJson());
    EXPECT_EQ(peers.dump(),
        QStringLiteral(R"([{"name":"默认存储空间","sdId":"sddefault"},{"name":"photos","sdId":"%1"}])")
            .arg(sdId)
            .toStdString());

    // A second run reads the same spaces back.
    SaveDirMgr reloaded(env.paths, env.quaymoverMgr, env.clock);
    // Built on the same env.paths, so init() reads the file the first manager wrote, and the id
    // has to come back unchanged.
    runTask(reloaded.init());
    EXPECT_EQ(ids(reloaded.getItems()), (QStringList { "sddefault", sdId }));
}

TEST(SaveDirMgr, SpacesAddedInOneMillisecondGetDistinctIds)
{
    FilesTestEnv env;
    const QString first = env.space(QStringLiteral("a"));
    const QString second = env.space(QStringLiteral("b"));
    EXPECT_NE(first, second);
    // Both ids begin with the same milliseconds, so only the part after the underscore can tell
    // them apart. The default id has no underscore and therefore can't equal a generated one.
    EXPECT_TRUE(first.startsWith(QString::number(env.clock.nowMs()) + QLatin1Char('_')));
    EXPECT_FALSE(SaveDirMgr::kDefaultSdId.contains(QLatin1Char('_')));
}

TEST(SaveDirMgr, SpaceWhoseFolderIsGoneIsHiddenUntilItReturns)
{
    FilesTestEnv env;
    const QString sdId = env.space(QStringLiteral("music"));
    const QString folder = env.dir.path() + QStringLiteral("/music");
    const QString away = env.dir.path() + QStringLiteral("/music-away");
    ASSERT_TRUE(QDir().rename(folder, away));

    EXPECT_EQ(ids(env.saveDirMgr.getItems()), QStringList { "sddefault" });
    EXPECT_FALSE(env.saveDirMgr.getBySdId(sdId).has_value());
    // Saving while the space is hidden has to write the full list, not what getItems() shows.
    // Otherwise a folder that is away for a moment would lose its entry for good.
    runTask(env.saveDirMgr.saveList());
    EXPECT_TRUE(readFile(listFile(env)).contains(sdId.toUtf8()));

    ASSERT_TRUE(QDir().rename(away, folder));
    EXPECT_EQ(ids(env.saveDirMgr.getItems()), (QStringList { "sddefault", sdId }));
    EXPECT_EQ(env.saveDirMgr.getBySdId(sdId)->name, QStringLiteral("music"));
}

TEST(SaveDirMgr, BackslashPathIsStoredAsEnteredAndReadWithSlashes)
{
    FilesTestEnv env;
    const SaveDirItem item
        = runTask(env.saveDirMgr.addAndSaveItem(QStringLiteral("C:\\Users\\\\me\\"), QStringLiteral("w")));
    // The item keeps the text as typed, and only getPath() converts it: backslashes become slashes
    // and the doubled one collapses into one.
    EXPECT_EQ(item.path, QStringLiteral("C:\\Users\\\\me\\"));
    EXPECT_EQ(item.getPath(), QStringLiteral("C:/Users/me/"));
    const auto stored = nlohmann::ordered_json::parse(readFile(listFile(env)).toStdString());
    EXPECT_EQ(stored[0]["path"], "C:\\Users\\\\me\\");
}

TEST(SaveDirMgr, BuiltInSpacesAreNeverRemovedOrStored)
{
    QTemporaryDir home;
    QDir().mkpath(home.path() + QStringLiteral("/Downloads"));
    FilesTestEnv env(home.path() + QStringLiteral("/Downloads/"));
    const QString user = env.space(QStringLiteral("u"));
    const QList<SaveDirItem> items = env.saveDirMgr.getItems();

    // Deleting a built-in space reports success yet changes nothing, so the result alone doesn't
    // tell a caller that an entry went away.
    EXPECT_TRUE(runTask(env.saveDirMgr.deleteItem(items[0])));
    EXPECT_TRUE(runTask(env.saveDirMgr.deleteItem(items[1])));
    EXPECT_EQ(ids(env.saveDirMgr.getItems()), (QStringList { "sddefault", "sddefaultdownloads", user }));

    EXPECT_TRUE(
        runTask(env.saveDirMgr.renameItem(QStringLiteral("sddefaultdownloads"), QStringLiteral("dl"))));
    EXPECT_EQ(env.saveDirMgr.getItems()[1].name, QStringLiteral("dl"));
    // A built-in space's new name shows in the list but isn't written. As "sddefault" is also the
    // start of "sddefaultdownloads", this one search rules out both.
    EXPECT_FALSE(readFile(listFile(env)).contains("sddefault"));
    EXPECT_FALSE(runTask(env.saveDirMgr.renameItem(QStringLiteral("nope"), QStringLiteral("x"))));

    EXPECT_TRUE(runTask(env.saveDirMgr.renameItem(user, QStringLiteral("renamed"))));
    EXPECT_TRUE(readFile(listFile(env)).contains("\"renamed\""));
    // Index 2 is the user's space, after the two built-in ones. Removing the last stored entry
    // leaves an empty array in the file, and the folder itself stays on disk.
    EXPECT_TRUE(runTask(env.saveDirMgr.deleteItem(env.saveDirMgr.getItems()[2])));
    EXPECT_EQ(readFile(listFile(env)), QByteArray("[]"));
    EXPECT_TRUE(QDir(env.dir.path() + QStringLiteral("/u")).exists());
}

struct UnreadableCase
{
    const char* name;
    QByteArray content;
};

class UnreadableList : public ::testing::TestWithParam<UnreadableCase>
{
};

TEST_P(UnreadableList, StopsInitKeepsACopyAndIsReplacedOnNextSave)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/data/");
    writeFile(data + QStringLiteral("savedirlist.json"), GetParam().content);
    FakeClock clock;
    AppPathMgr paths(data);
    QuaymoverMgr quaymover(paths);
    SaveDirMgr mgr(paths, quaymover, clock);
    runTask(mgr.init());
    // A failed load doesn't surface through runTask; isInited() is the sign of it, and the default
    // space is still offered.
    EXPECT_FALSE(mgr.isInited());
    EXPECT_EQ(ids(mgr.getItems()), QStringList { "sddefault" });

    QDir().mkpath(dir.path() + QStringLiteral("/new"));
    // Adding works even though init stopped. The save replaces the unreadable content with a list
    // holding just the new item.
    const SaveDirItem added
        = runTask(mgr.addAndSaveItem(dir.path() + QStringLiteral("/new"), QStringLiteral("n")));
    const auto stored
        = nlohmann::ordered_json::parse(readFile(data + QStringLiteral("savedirlist.json")).toStdString());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["sdId"], added.sdId.toStdString());

    // Exactly one copy may be left beside the list, with the original bytes, so the user's entries
    // can still be recovered by hand.
    const QStringList aside = QDir(data).entryList({ QStringLiteral("savedirlist.json.unreadable-*") });
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(data + aside[0]), GetParam().content);
}

// Each case fails one step later than the one before: cut-off JSON, an object where an array is
// expected, an entry without sdId, an sdId of the wrong type. The names become part of the test
// names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Contents, UnreadableList,
    ::testing::Values(UnreadableCase { "notJson", QByteArray("[{\"path\":") },
        UnreadableCase { "object", QByteArray(R"({"path":"/x","name":"x","sdId":"1_0"})") },
        UnreadableCase { "missingKey", QByteArray(R"([{"path":"/x","name":"x"}])") },
        UnreadableCase { "numberId", QByteArray(R"([{"path":"/x","name":"x","sdId":5}])") }),
    [](const auto& info) { return std::string(info.param.name); });
