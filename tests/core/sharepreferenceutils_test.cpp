/*
 * Checks SharePreferenceUtils, a store of strings and flags kept in one JSON file, and SPHelper on
 * top of it. Values are answered from memory and a set rewrites the file, so the tests compare the
 * exact bytes on disk or open a second store on the same path. They also cover what goes wrong
 * around the file: unusable content, a deleted file, a write that fails and copies left by an
 * interrupted write.
 */
#include "core/sharepreferenceutils.h"

#include "tests/support/testutils.h"

#include <QDir>
#include <QFile>

namespace {
// A missing file and an empty one both read as empty bytes, so this cannot tell them apart.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed ASSERT leaves only this helper; the calling test carries on with the failure
    // recorded. ASSERT also needs the function to return void.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct StartCase
{
    const char* name;
    std::optional<QByteArray> content; // none: no file
    // True where the old bytes must survive under another name. A missing or empty file has
    // nothing worth keeping.
    bool keptAside;
};

class SettingsStart : public ::testing::TestWithParam<StartCase>
{
};

TEST_P(SettingsStart, UnusableContentIsAnEmptyStore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    if (GetParam().content)
        writeAll(path, *GetParam().content);
    // The order matters: reads first show that nothing was taken from the bad content, then the
    // write must produce a file holding the new key alone.
    SharePreferenceUtils prefs(path);
    EXPECT_EQ(prefs.getString(QStringLiteral("sp_appuid")), QString());
    EXPECT_TRUE(prefs.getBool(QStringLiteral("ShowMultiAddressTipsKey"), true));
    EXPECT_TRUE(prefs.setString(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(readAll(path), QByteArray(R"({"k":"v"})"));
    const QStringList aside = QDir(dir.path()).entryList({ QStringLiteral("*.unreadable-*") });
    EXPECT_EQ(aside.size(), GetParam().keptAside ? 1 : 0);
    if (GetParam().keptAside && aside.size() == 1) {
        // The copy set aside must hold the original bytes unchanged, including the zero byte of
        // the "binary" row.
        EXPECT_EQ(readAll(dir.filePath(aside[0])), *GetParam().content);
    }
}

// The "binary" row passes its length of 4, since without it the array would end at the zero byte.
INSTANTIATE_TEST_SUITE_P(Contents, SettingsStart,
                         ::testing::Values(StartCase { "missing", std::nullopt, false },
                                           StartCase { "empty", QByteArray(), false },
                                           StartCase { "array", QByteArray("[1,2]"), true },
                                           StartCase { "truncated", QByteArray(R"({"sp_appuid":"ab)"), true },
                                           StartCase { "binary", QByteArray("\xff\xfe\x00x", 4), true }),
                         [](const auto& info) { return std::string(info.param.name); });
}

TEST(Settings, KeepsOrderAndEveryMemberOnRewrite)
{
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so the first write has to create it.
    const QString path = dir.filePath(QStringLiteral("sub/shared_preferences.json"));
    SharePreferenceUtils prefs(path);
    EXPECT_TRUE(prefs.setString(QStringLiteral("sp_appuid"), QStringLiteral("abc")));
    EXPECT_TRUE(prefs.setBool(QStringLiteral("ShowMultiAddressTipsKey"), false));
    EXPECT_TRUE(prefs.setString(QStringLiteral("spkey_deviceName"), QStringLiteral("书房")));
    // Setting an existing key again changes its value in place: sp_appuid stays first instead of
    // moving to the end.
    EXPECT_TRUE(prefs.setString(QStringLiteral("sp_appuid"), QStringLiteral("def")));
    EXPECT_EQ(readAll(path),
              QStringLiteral(R"({"sp_appuid":"def","ShowMultiAddressTipsKey":false,"spkey_deviceName":"书房"})")
                  .toUtf8());

    // A second store knows only what is on disk, so this shows the values survive a restart.
    SharePreferenceUtils reread(path);
    EXPECT_EQ(reread.getString(QStringLiteral("spkey_deviceName")), QStringLiteral("书房"));
    EXPECT_FALSE(reread.getBool(QStringLiteral("ShowMultiAddressTipsKey"), true));
}

TEST(Settings, WrongTypesReadAsAbsent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    // No conversion takes place: the number 12 is not read as "12", and the text "false" gives the
    // caller's default, true, not false.
    writeAll(path, R"({"spkey_deviceName":12,"ShowMultiAddressTipsKey":"false","x":null})");
    SharePreferenceUtils prefs(path);
    EXPECT_EQ(prefs.getString(QStringLiteral("spkey_deviceName")), QString());
    EXPECT_TRUE(prefs.getBool(QStringLiteral("ShowMultiAddressTipsKey"), true));
    EXPECT_EQ(prefs.getString(QStringLiteral("x")), QString());
}

TEST(Settings, DeletedFileComesBackWholeOnNextWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    SharePreferenceUtils prefs(path);
    prefs.setString(QStringLiteral("a"), QStringLiteral("1"));
    // Removed behind the store's back. The value is still answered from memory, and the next set
    // writes "a" along with "b", not just the new key.
    QFile::remove(path);
    EXPECT_EQ(prefs.getString(QStringLiteral("a")), QStringLiteral("1"));
    prefs.setString(QStringLiteral("b"), QStringLiteral("2"));
    EXPECT_EQ(readAll(path), QByteArray(R"({"a":"1","b":"2"})"));
}

TEST(Settings, FailedWriteAnswersFalseAndKeepsValueInMemory)
{
    QTemporaryDir dir;
    // The settings path is a folder: no file can be written there.
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    ASSERT_TRUE(QDir().mkpath(path));
    SharePreferenceUtils prefs(path);
    // The answer reports the disk, not the memory: the value is readable afterwards although it
    // was not saved.
    EXPECT_FALSE(prefs.setString(QStringLiteral("a"), QStringLiteral("1")));
    EXPECT_EQ(prefs.getString(QStringLiteral("a")), QStringLiteral("1"));
}

TEST(Settings, WriteLeavesNoTemporaryFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    SharePreferenceUtils prefs(path);
    for (int i = 0; i < 5; ++i)
        prefs.setString(QStringLiteral("n"), QString::number(i));
    // Five rewrites must leave one file; a temporary copy that was not renamed or removed would
    // show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("shared_preferences.json") });
}

TEST(SPHelperTest, MultiAddressTipsFlag)
{
    QTemporaryDir dir;
    SharePreferenceUtils prefs(dir.filePath(QStringLiteral("p.json")));
    SPHelper helper(prefs);
    helper.preload();
    EXPECT_TRUE(helper.showMultiAddressTips());
    // Takes no argument: the flag is true while nothing is stored, and this call turns it off for
    // good.
    helper.setShowMultiAddressTips();
    EXPECT_FALSE(helper.showMultiAddressTips());
    // Built on the same path after the change, so the false read below comes from the file.
    SharePreferenceUtils reread(prefs.filePath());
    SPHelper again(reread);
    again.preload();
    EXPECT_FALSE(again.showMultiAddressTips());
}

// A write cut short by kill -9 leaves its unfinished copy beside the file;
// the next start removes it and nothing else.
TEST(SaveFileLeftovers, OnlyTheUnfinishedCopiesOfThatFileGo)
{
    QTemporaryDir dir;
    // Only the file's own name plus a dot and six characters counts as an unfinished copy. ".bak"
    // has three, "Ab3xQ9x" has seven, and the savedirlist copy belongs to another file, so those
    // three stay.
    const QStringList names { QStringLiteral("shared_preferences.json"),
        QStringLiteral("shared_preferences.json.Ab3xQ9"), QStringLiteral("shared_preferences.json.bak"),
        QStringLiteral("shared_preferences.json.Ab3xQ9x"), QStringLiteral("savedirlist.json.Zz9Zz9") };
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    SharePreferenceUtils prefs(dir.filePath(QStringLiteral("shared_preferences.json")));
    // A read after the construction, so that the clean-up is seen whether it happens at once or on
    // first use.
    prefs.getString(QStringLiteral("any"));
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left,
        (QStringList { QStringLiteral("savedirlist.json.Zz9Zz9"), QStringLiteral("shared_preferences.json"),
            QStringLiteral("shared_preferences.json.Ab3xQ9x"),
            QStringLiteral("shared_preferences.json.bak") }));
}
