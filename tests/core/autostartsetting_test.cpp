/*
 * Tests the switch that starts the program with the desktop session. Its state comes from two
 * places, the user's choice in the settings and the entry held by the desktop, here a fake whose
 * fields the tests change directly. Turning the switch writes both, and a failed entry must leave
 * the choice alone.
 */
#include "core/autostartsetting.h"
#include "core/sharepreferenceutils.h"

#include "tests/support/fakedesktop.h"
#include "tests/support/testutils.h"

#include <QTemporaryDir>

namespace {
struct AutostartSettingTest : ::testing::Test
{
    QTemporaryDir dir;
    SharePreferenceUtils prefs { dir.filePath(QStringLiteral("prefs.json")) };
    FakeSessionAutostart autostart;
    // Declared after `prefs` and `autostart`, which it is built from.
    AutostartSetting setting { prefs, autostart, QStringLiteral("/usr/bin/quaymover"),
        QStringLiteral("/data") };
};
}

TEST_F(AutostartSettingTest, OffByDefaultThenStartsMinimisedWithTheSameDataFolder)
{
    EXPECT_FALSE(setting.isEnabled());
    ASSERT_TRUE(setting.setEnabled(true));
    EXPECT_TRUE(setting.isEnabled());
    EXPECT_EQ(autostart.program, QStringLiteral("/usr/bin/quaymover"));
    EXPECT_EQ(autostart.arguments,
        (QStringList {
            QStringLiteral("--minimized"), QStringLiteral("--data-dir"), QStringLiteral("/data") }));
    // Opens the settings file anew, so the choice must have been saved and not just held in
    // memory.
    EXPECT_TRUE(SharePreferenceUtils(prefs.filePath()).getBool(SettingsKeys::kStartWithSession, false))
        << "the choice is kept";

    ASSERT_TRUE(setting.setEnabled(false));
    EXPECT_FALSE(autostart.entry);
    EXPECT_FALSE(setting.isEnabled());

    // With no data folder given, the `--data-dir` pair is left out entirely instead of being
    // passed with an empty value.
    AutostartSetting defaultFolder(prefs, autostart, QStringLiteral("/usr/bin/quaymover"), QString());
    EXPECT_EQ(defaultFolder.arguments(), QStringList { QStringLiteral("--minimized") });
}

// The desktop's own settings may switch the entry off, or it may be written
// by someone else; the user's choice and the entry must agree to be "on".
TEST_F(AutostartSettingTest, OnlyOnWhenChoiceAndEntryAgree)
{
    ASSERT_TRUE(setting.setEnabled(true));
    autostart.entry = false;
    EXPECT_FALSE(setting.isEnabled());

    ASSERT_TRUE(setting.setEnabled(false));
    // The reverse case: the entry is on, but the user has chosen off.
    autostart.entry = true;
    EXPECT_FALSE(setting.isEnabled());
}

TEST_F(AutostartSettingTest, AnEntryThatCannotBeWrittenLeavesTheSettingAsItWas)
{
    autostart.writable = false;
    EXPECT_FALSE(setting.setEnabled(true));
    EXPECT_FALSE(prefs.getBool(SettingsKeys::kStartWithSession, false));

    autostart.writable = true;
    ASSERT_TRUE(setting.setEnabled(true));
    autostart.writable = false;
    // The entry could not be taken away and would still start the program, so the setting must go
    // on reporting it as on.
    EXPECT_FALSE(setting.setEnabled(false));
    EXPECT_TRUE(setting.isEnabled());
}
