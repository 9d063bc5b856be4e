#include "tests/support/testutils.h"
#include "tests/support/nodeprocess.h"

#include <QProcess>

TEST(SingleInstance, SecondStartHandsOverArgumentsAndExits)
{
    QTemporaryDir dir;
    NodeProcess first(dir.path(), { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.2") });
    ASSERT_TRUE(first.waitForOutput(QStringLiteral("address: ")));

    QProcess second;
    second.start(NodeProcess::executable(), { QStringLiteral("--headless"), QStringLiteral("--data-dir"), dir.path(),
                                              QStringLiteral("--share-text"), QStringLiteral("handed-over") });
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(first.waitForOutput(QStringLiteral("handed-over")));
    EXPECT_EQ(first.state(), QProcess::Running);

    // A node with another data folder is an instance of its own.
    QTemporaryDir otherDir;
    NodeProcess other(otherDir.path(), { QStringLiteral("--interfaces"), QStringLiteral("lo=127.0.0.3") });
    EXPECT_TRUE(other.waitForOutput(QStringLiteral("address: ")));
}
