/*
 * Exercises an autostart entry on disk: enabling writes a desktop file, disabling deletes it, and
 * isEnabled follows what the file says. The fixture points XDG_CONFIG_HOME at a temporary folder
 * before each test and puts the old value back afterwards, so entryPath leads into that folder.
 * The last test needs no file and compares quoted Exec arguments with a table.
 */
#include "platform/qt/qtsessionautostart.h"

#include "tests/support/testutils.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
// The user's config folder is a temporary one for each test.
struct QtSessionAutostartTest : ::testing::Test
{
    QTemporaryDir config;
    // Read while the fixture is being built, before SetUp overwrites the variable.
    QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // Also built before SetUp runs, so entryPath has to look up the config folder when asked, not
    // in the constructor.
    QtSessionAutostart autostart { QStringLiteral("com.example.test") };

    void SetUp() override { qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit()); }
    void TearDown() override
    {
        // qgetenv gives an empty array for an unset variable and for an empty one, so both end up
        // unset.
        if (saved.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", saved);
    }

    QString entryText() const
    {
        QFile file(autostart.entryPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};
}

TEST_F(QtSessionAutostartTest, WritesAValidEntryInTheAutostartFolderAndRemovesIt)
{
    EXPECT_EQ(autostart.entryPath(), config.path() + QStringLiteral("/autostart/com.example.test.desktop"));
    EXPECT_FALSE(autostart.isEnabled());
    EXPECT_TRUE(autostart.disable()) << "nothing to remove is no failure";

    ASSERT_TRUE(autostart.enable(QStringLiteral("/opt/my apps/quaymover"),
        { QStringLiteral("--minimized"), QStringLiteral("--data-dir"),
            QStringLiteral("/home/u/100% \"x\"") }));
    EXPECT_TRUE(autostart.isEnabled());
    const QString text = entryText();
    // In the file each inner quote has two backslashes before it: quoting the argument adds one,
    // and escaping the entry's string value doubles it. The percent sign is doubled because a
    // single one starts a field code.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "\nExec=\"/opt/my apps/quaymover\" --minimized --data-dir \"/home/u/100%% \\\\\"x\\\\\"\"\n")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=com.example.test\n")));

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.start(validator, { autostart.entryPath() });
        ASSERT_TRUE(validate.waitForFinished(10000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }

    ASSERT_TRUE(autostart.disable());
    EXPECT_FALSE(QFileInfo::exists(autostart.entryPath()));
    EXPECT_FALSE(autostart.isEnabled());
}

TEST_F(QtSessionAutostartTest, TheSessionsOwnSwitchTurnsItOff)
{
    for (const char* line : { "Hidden=true", "X-GNOME-Autostart-enabled=false" }) {
        ASSERT_TRUE(autostart.enable(QStringLiteral("/usr/bin/quaymover"), {}));
        QString text = entryText();
        // Relies on enable writing exactly this line; otherwise nothing is replaced and the entry
        // stays enabled. The second pass also needs enable to overwrite the entry that the first
        // pass switched off.
        text.replace(QStringLiteral("X-GNOME-Autostart-enabled=true\n"), QString::fromLatin1(line) + '\n');
        QFile file(autostart.entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        EXPECT_FALSE(autostart.isEnabled()) << line;
    }
}

TEST(QtSessionAutostart, ExecArgumentsAreQuotedWhereNeeded)
{
    // Read without the C++ escapes, $HOME becomes "\\$HOME" and back\slash gets four backslashes.
    // A percent sign is doubled but needs no quotes, while an empty argument needs them to exist
    // at all.
    const struct
    {
        const char* argument;
        const char* exec;
    } cases[] = {
        { "/usr/bin/quaymover", "/usr/bin/quaymover" },
        { "--minimized", "--minimized" },
        { "", "\"\"" },
        { "a b", "\"a b\"" },
        { "50%", "50%%" },
        { "$HOME", "\"\\\\$HOME\"" },
        { "back\\slash", "\"back\\\\\\\\slash\"" },
        { "it's", "\"it's\"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtSessionAutostart::execArgument(QString::fromUtf8(c.argument)), QString::fromUtf8(c.exec))
            << c.argument;
}
