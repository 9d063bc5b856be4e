#include "tests/support/nodeprocess.h"
#include "tests/support/testutils.h"

#include <QTcpServer>

#include <memory>

namespace {
struct Member
{
    QTemporaryDir dir;
    QString ip;
    std::unique_ptr<NodeProcess> process;
    QString id;

    void start(const QStringList& extra)
    {
        process = std::make_unique<NodeProcess>(
            dir.path(), QStringList { QStringLiteral("--interfaces"), QStringLiteral("lo=") + ip } + extra);
        ASSERT_TRUE(process->waitForOutput(QStringLiteral("address: "))) << qPrintable(process->output());
        id = process->lastValue(QStringLiteral("node id"));
    }
};

// Every wait is bounded: a sync round comes every 5 seconds.
constexpr int kConvergeMs = 15000;
constexpr int kTwoRoundsMs = 16000;
}

TEST(Group, NodesFindEachOtherShareLearnedPasswordsAndFollowMoves)
{
    Member a, b, c;
    a.ip = QStringLiteral("127.0.0.2");
    b.ip = QStringLiteral("127.0.0.3");
    c.ip = QStringLiteral("127.0.0.4");
    b.start({ QStringLiteral("--node-password"), QStringLiteral("pb") });
    c.start({ QStringLiteral("--node-password"), QStringLiteral("pc"), QStringLiteral("--connect"),
              QStringLiteral("127.0.0.3:51016=pb") });
    a.start({ QStringLiteral("--connect"), QStringLiteral("127.0.0.3:51016=pb") });
    ASSERT_TRUE(a.process->waitForOutput(QStringLiteral("connect 127.0.0.3:51016: 连接成功")))
        << qPrintable(a.process->output());

    const auto knowsOnline = [](const Member& m, const Member& other) {
        const auto peers = m.process->peers();
        return peers.contains(other.id) && peers.value(other.id).online;
    };
    // Everyone lists the other two; A reaches C with the password it learned
    // through B (a wrong token would count as a failed sync and turn C grey).
    EXPECT_TRUE(waitUntil([&] {
        return knowsOnline(a, b) && knowsOnline(a, c) && knowsOnline(b, a) && knowsOnline(b, c) && knowsOnline(c, a)
            && knowsOnline(c, b);
    }, kConvergeMs)) << qPrintable(a.process->output() + b.process->output() + c.process->output());
    // Two more rounds: C stays online for A, so A's tokens for C pass.
    EXPECT_FALSE(waitUntil([&] { return !knowsOnline(a, c); }, 11000)) << qPrintable(a.process->output());

    // C goes away: both others show it offline within two rounds.
    c.process->kill();
    EXPECT_TRUE(waitUntil([&] {
        return a.process->peers().value(c.id).address.size() && !knowsOnline(a, c) && !knowsOnline(b, c);
    }, kTwoRoundsMs + 5000)) << qPrintable(a.process->output());

    // C comes back on another port: B takes the new address from C's connect,
    // A takes it from B since C is offline for it.
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress(c.ip), 51016));
    c.start({ QStringLiteral("--node-password"), QStringLiteral("pc"), QStringLiteral("--connect"),
              QStringLiteral("127.0.0.3:51016=pb") });
    EXPECT_EQ(c.process->lastValue(QStringLiteral("address")), QStringLiteral("127.0.0.4:51017"));
    const QString moved = QStringLiteral("http://127.0.0.4:51017");
    EXPECT_TRUE(waitUntil([&] {
        return a.process->peers().value(c.id).address == moved && knowsOnline(a, c)
            && b.process->peers().value(c.id).address == moved && knowsOnline(b, c);
    }, kConvergeMs + 10000)) << qPrintable(a.process->output() + b.process->output());
}
