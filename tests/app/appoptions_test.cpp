/*
 * Checks how AppOptions::parse() turns arguments and environment into options, and how
 * singleInstanceName() tells data folders apart. The tests pass the argument list without a
 * program name and an explicit environment, so the variables of the machine play no part. Good
 * input gives a filled optional; bad input gives none and an error text. Most of the cases sit in
 * tables, which also cover what is handed to a running instance, what counts as a secret and where
 * a command begins.
 */
#include "app/appoptions.h"
#include "app/instancename.h"

#include "tests/support/testutils.h"

#include <QDir>

TEST(AppOptionsTest, ParsesEverySeam)
{
    // Both variables are set, but only the data folder is also given as an argument. So "/tmp/a"
    // wins over "/tmp/env-dir", while the interfaces fall back to the environment.
    QProcessEnvironment env;
    env.insert(QStringLiteral("WHARFLINE_DATA_DIR"), QStringLiteral("/tmp/env-dir"));
    env.insert(QStringLiteral("WHARFLINE_INTERFACES"), QStringLiteral("lo=127.0.0.9"));
    QString error;
    // Only the first "=" parts an option from its value: "--connect=vwncbmk=pw=x" gives the target
    // "vwncbmk=pw=x". Repeated --connect options add up in the order given, in either spelling.
    const auto options = AppOptions::parse({ QStringLiteral("--headless"), QStringLiteral("--data-dir"),
                                             QStringLiteral("/tmp/a"), QStringLiteral("--connect=vwncbmk=pw=x"),
                                             QStringLiteral("--connect"), QStringLiteral("127.0.0.2:51016"),
                                             QStringLiteral("--node-password="), QStringLiteral("--sync-share"),
                                             QStringLiteral("--share-text"), QStringLiteral("你好") },
                                           env, &error);
    ASSERT_TRUE(options) << qPrintable(error);
    EXPECT_TRUE(options->headless);
    EXPECT_EQ(options->dataDir, QStringLiteral("/tmp/a"));
    EXPECT_EQ(options->interfaces, QStringLiteral("lo=127.0.0.9"));
    EXPECT_EQ(options->connectTargets,
              (QStringList { QStringLiteral("vwncbmk=pw=x"), QStringLiteral("127.0.0.2:51016") }));
    // "--node-password=" sets an empty password, which differs from not giving the option: the
    // optional is filled and holds an empty string.
    ASSERT_TRUE(options->nodePassword);
    EXPECT_EQ(*options->nodePassword, QString());
    EXPECT_TRUE(options->syncShare);
    EXPECT_EQ(options->shareText.value_or(QString()), QStringLiteral("你好"));
}

TEST(AppOptionsTest, RejectsUnknownAndIncomplete)
{
    // An option that needs a value but ends the list is refused; it does not get an empty value.
    for (const QStringList& args : { QStringList { QStringLiteral("--bogus") },
             QStringList { QStringLiteral("--data-dir") }, QStringList { QStringLiteral("--connect") },
             // No peer could build a token for it.
             QStringList { QStringLiteral("--node-password"), QStringLiteral("密码") } }) {
        QString error;
        EXPECT_FALSE(AppOptions::parse(args, QProcessEnvironment(), &error)) << qPrintable(args.join(' '));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(AppOptionsTest, SecretsAndHelp)
{
    struct Case
    {
        QStringList args;
        bool secrets;
    };
    // A node password counts as a secret even when empty. A connect target counts only with a
    // password part, as in "vwncbmk=pw"; the "=" in the shared text "a=b" does not matter.
    const Case cases[] = {
        { { QStringLiteral("--node-password"), QString() }, true },
        { { QStringLiteral("--connect"), QStringLiteral("vwncbmk=pw") }, true },
        { { QStringLiteral("--connect"), QStringLiteral("vwncbmk"), QStringLiteral("--share-text"),
              QStringLiteral("a=b") },
            false },
    };
    for (const Case& c : cases) {
        QString error;
        const auto options = AppOptions::parse(c.args, QProcessEnvironment(), &error);
        ASSERT_TRUE(options) << qPrintable(error);
        EXPECT_EQ(options->carriesSecrets(), c.secrets) << qPrintable(c.args.join(' '));
    }
    QString error;
    EXPECT_TRUE(AppOptions::parse({ QStringLiteral("--help") }, QProcessEnvironment(), &error)->help);
    EXPECT_TRUE(AppOptions::parse({ QStringLiteral("-h") }, QProcessEnvironment(), &error)->help);
}

// Files come as paths or file: URLs, from a launcher or a shell; a running
// instance has its own working folder, so they travel absolute.
TEST(AppOptionsTest, FilesAreAbsoluteAndHandedOverAsSuch)
{
    // Relative names are expected to resolve against the folder of the parsing process, so the
    // expected paths are built from it.
    const QString cwd = QDir::currentPath();
    struct Case
    {
        QStringList args;
        QStringList files;
        // The argument list for a running instance: the options as given, with the files made
        // absolute.
        QStringList handOver;
        bool minimized;
    };
    // In the second case the URL's %E6%96%87 decodes to one character, and --minimized is handed
    // over without counting as a file. In the third, "--" stays in the handed-over list, ahead of
    // the path made from "-n.txt".
    const Case cases[] = {
        { { QStringLiteral("a.txt"), QStringLiteral("/tmp/b c.txt") },
            { cwd + QStringLiteral("/a.txt"), QStringLiteral("/tmp/b c.txt") },
            { cwd + QStringLiteral("/a.txt"), QStringLiteral("/tmp/b c.txt") }, false },
        { { QStringLiteral("file:///tmp/%E6%96%87 x.txt"), QStringLiteral("--minimized") },
            { QStringLiteral("/tmp/文 x.txt") },
            { QStringLiteral("/tmp/文 x.txt"), QStringLiteral("--minimized") }, true },
        // Options keep their values; after "--" even a dash is a file.
        { { QStringLiteral("--data-dir"), QStringLiteral("/d"), QStringLiteral("--share-text=x"),
              QStringLiteral("--"), QStringLiteral("-n.txt") },
            { cwd + QStringLiteral("/-n.txt") },
            { QStringLiteral("--data-dir"), QStringLiteral("/d"), QStringLiteral("--share-text=x"),
                QStringLiteral("--"), cwd + QStringLiteral("/-n.txt") },
            false },
    };
    for (const Case& c : cases) {
        QString error;
        const auto options = AppOptions::parse(c.args, QProcessEnvironment(), &error);
        ASSERT_TRUE(options) << qPrintable(error);
        EXPECT_EQ(options->files, c.files) << qPrintable(c.args.join(' '));
        EXPECT_EQ(options->handOver, c.handOver) << qPrintable(c.args.join(' '));
        EXPECT_EQ(options->minimized, c.minimized) << qPrintable(c.args.join(' '));
    }
}

TEST(InstanceName, DistinctPerDataFolder)
{
    // Without a data folder the name is the bare base; with one, a dot and a part that depends on
    // the folder follow.
    EXPECT_EQ(singleInstanceName(QString()), QStringLiteral("com.vorl.quaymover.singleinst"));
    const QString a = singleInstanceName(QStringLiteral("/tmp/a"));
    EXPECT_TRUE(a.startsWith(QStringLiteral("com.vorl.quaymover.singleinst.")));
    EXPECT_NE(a, singleInstanceName(QStringLiteral("/tmp/b")));
    // The name must come out the same on each call, or a second start could not find the first by
    // it.
    EXPECT_EQ(a, singleInstanceName(QStringLiteral("/tmp/a")));
}

// The first argument that is not an option names a command; the program's
// own options may stand on either side of it and stay the program's.
TEST(AppOptionsTest, CommandsTakeTheProgramsOptionsOnEitherSide)
{
    const struct
    {
        QStringList arguments;
        // Empty when no command was named. Otherwise it holds the command and its arguments with
        // the program's own options taken out: --verbose and --data-dir go, while --json stays
        // with ls.
        QStringList command;
        QString dataDir;
        QString interfaces;
        // Counts only files for the program itself. The a.txt after send belongs to the command,
        // so that case expects 0.
        qsizetype files;
    } cases[] = {
        { { "--data-dir", "/tmp/a", "ls", "phone:", "--interfaces", "lo=127.0.0.9", "--json" },
            { "ls", "phone:", "--json" }, "/tmp/a", "lo=127.0.0.9", 0 },
        { { "send", "a.txt", "--to", "phone", "--data-dir=/tmp/b", "--verbose" },
            { "send", "a.txt", "--to", "phone" }, "/tmp/b", "", 0 },
        // After a command's "--" everything is the command's.
        { { "send", "--to", "phone", "--", "--data-dir" }, { "send", "--to", "phone", "--", "--data-dir" },
            "", "", 0 },
        // A file first: files all along, even one named like a command.
        { { "photo.jpg", "ls" }, {}, "", "", 2 },
        { { "--", "ls" }, {}, "", "", 1 },
        // An option's value is not a command.
        { { "--share-text", "status" }, {}, "", "", 0 },
    };
    for (const auto& c : cases) {
        // Puts the argument list of the current case into each failure message of the loop.
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        QString error;
        const auto options = AppOptions::parse(c.arguments, QProcessEnvironment(), &error);
        ASSERT_TRUE(options) << qPrintable(error);
        EXPECT_EQ(options->command, c.command);
        EXPECT_EQ(options->dataDir, c.dataDir);
        EXPECT_EQ(options->interfaces, c.interfaces);
        EXPECT_EQ(options->files.size(), c.files);
    }
}
