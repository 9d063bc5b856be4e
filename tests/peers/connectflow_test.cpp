/*
 * Tests the two ways to connect to a node by hand: startConnect with a full URL, and
 * startConnectWithIP, which tries ports 51016 to 51020 in turn. Each test gives the fake client a
 * function that picks the answer by address, runs the flow to its end, and checks the kind and
 * texts of the outcome. The client's list of calls shows how far a port search went.
 */
#include "core/sharepreferenceutils.h"
#include "peers/connectflow.h"
#include "peers/transfernodemgr.h"

#include "tests/support/fakenodeclient.h"
#include "tests/support/testutils.h"

namespace {
// The manager is declared last because it refers to the members above it. Its lambda returns the
// shared self node, whose uuid and address are filled in before initContext.
struct FlowFixture : ::testing::Test
{
    FakeClock clock;
    FakeNodeClient client;
    std::shared_ptr<TransferNode> self = std::make_shared<TransferNode>();
    QTemporaryDir dir;
    SharePreferenceUtils prefs { dir.filePath(QStringLiteral("prefs.json")) };
    TransferNodeMgr mgr { client, clock, prefs, [this] { return self; } };
    void SetUp() override
    {
        self->nodeUuid = QStringLiteral("self");
        self->nodeAddress = QStringLiteral("http://127.0.0.2:51016");
        mgr.initContext();
    }
};
}

TEST_F(FlowFixture, PortSearchStopsAtPasswordPrompt)
{
    // Code -1 on the first port lets the search go on; code 10000, the wrong password, ends it,
    // since a node was found there.
    client.onConnect = [](const QString& address, const QString&) {
        if (address.endsWith(QLatin1String(":51016")))
            return ComExeResult<QuaymoverNodeContext>::error(CommonError::make(-1, QStringLiteral("未知错误")));
        return ComExeResult<QuaymoverNodeContext>::error(CommonError::make(10000, QStringLiteral("密码错误")));
    };
    const auto outcome = runTask(ConnectFlow::startConnectWithIP(mgr, QStringLiteral("127.0.0.3")));
    EXPECT_EQ(outcome.kind, ConnectFlow::Outcome::Kind::NeedsPassword);
    // The outcome carries the URL that asked for the password, so a second attempt can go straight
    // to it.
    EXPECT_EQ(outcome.url, QStringLiteral("http://127.0.0.3:51017"));
    // Ports 51018 to 51020 are not tried.
    EXPECT_EQ(client.connectCalls.size(), 2);
}

TEST_F(FlowFixture, AllPortsFailedShowsLastMessage)
{
    // Only the last port answers with a different text, so the message shows which of the five
    // failures was kept.
    client.onConnect = [](const QString& address, const QString&) {
        return ComExeResult<QuaymoverNodeContext>::error(CommonError::make(
            -1, address.endsWith(QLatin1String(":51020")) ? QStringLiteral("连接超时") : QStringLiteral("未知错误")));
    };
    const auto outcome = runTask(ConnectFlow::startConnectWithIP(mgr, QStringLiteral("127.0.0.3")));
    EXPECT_EQ(outcome.kind, ConnectFlow::Outcome::Kind::Failed);
    // The message is the failure text followed by a fixed hint about using the same network.
    EXPECT_EQ(outcome.message, QStringLiteral("连接超时, (请确保连接的是同一网络)"));
    EXPECT_EQ(client.connectCalls,
              (QStringList { QStringLiteral("http://127.0.0.3:51016"), QStringLiteral("http://127.0.0.3:51017"),
                             QStringLiteral("http://127.0.0.3:51018"), QStringLiteral("http://127.0.0.3:51019"),
                             QStringLiteral("http://127.0.0.3:51020") }));
}

TEST_F(FlowFixture, DirectUrlMakesOneRequest)
{
    client.onConnect = [](const QString&, const QString&) { return ComExeResult<QuaymoverNodeContext>::ok({}); };
    const auto outcome = runTask(ConnectFlow::startConnect(mgr, QStringLiteral("http://127.0.0.3:51016"), QString()));
    EXPECT_EQ(outcome.kind, ConnectFlow::Outcome::Kind::Connected);
    EXPECT_EQ(outcome.message, QStringLiteral("连接成功"));
    // A full URL names its port, so no other port is tried.
    EXPECT_EQ(client.connectCalls.size(), 1);
}

// Nothing answering is told apart from a node that answered badly, and
// names the address tried.
TEST_F(FlowFixture, UnreachableNamesTheAddressTried)
{
    // This result and the next share a code but not a text, so the expected kind follows from the
    // code alone. The third has code -1, which counts as a node that answered.
    const auto unreachable = ComExeResult<QuaymoverNodeContext>::error(
        CommonError::make(CommonErrors::kUnreachable, QStringLiteral("连接超时")));
    const auto refused = ComExeResult<QuaymoverNodeContext>::error(
        CommonError::make(CommonErrors::kUnreachable, QStringLiteral("未知错误")));
    const auto badAnswer
        = ComExeResult<QuaymoverNodeContext>::error(CommonError::make(-1, QStringLiteral("发送失败")));
    client.onConnect = [&](const QString& address, const QString&) {
        if (address.endsWith(QLatin1String(":51018")) && address.contains(QLatin1String("127.0.0.4")))
            return badAnswer;
        return address.endsWith(QLatin1String(":51017")) ? refused : unreachable;
    };
    // Each case holds a callable, as the two entry points take different arguments. An address is
    // expected without its scheme, and a port search names only the host, since no single port is
    // to blame.
    const struct
    {
        const char* name;
        std::function<ConnectFlow::Outcome()> run;
        ConnectFlow::Outcome::Kind kind;
        const char* message;
        const char* address;
    } cases[] = {
        { "an address",
            [&] {
                return runTask(ConnectFlow::startConnect(mgr, QStringLiteral("http://127.0.0.3:51017"), {}));
            },
            ConnectFlow::Outcome::Kind::Unreachable, "无法连接到 127.0.0.3:51017", "127.0.0.3:51017" },
        { "a host name",
            [&] {
                return runTask(
                    ConnectFlow::startConnect(mgr, QStringLiteral("http://nas.example:51016"), {}));
            },
            ConnectFlow::Outcome::Kind::Unreachable, "无法连接到 nas.example:51016", "nas.example:51016" },
        { "a port search",
            [&] { return runTask(ConnectFlow::startConnectWithIP(mgr, QStringLiteral("127.0.0.3"))); },
            ConnectFlow::Outcome::Kind::Unreachable, "无法连接到 127.0.0.3", "127.0.0.3" },
        { "a port search where one port answered",
            [&] { return runTask(ConnectFlow::startConnectWithIP(mgr, QStringLiteral("127.0.0.4"))); },
            ConnectFlow::Outcome::Kind::Failed, "连接超时", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectFlow::Outcome outcome = c.run();
        EXPECT_EQ(outcome.kind, c.kind);
        // failure is the bare text, while message adds the hint, so a caller can show either.
        EXPECT_EQ(outcome.failure, QString::fromUtf8(c.message));
        EXPECT_EQ(
            outcome.message, QString::fromUtf8(c.message) + QStringLiteral(", (请确保连接的是同一网络)"));
        EXPECT_EQ(outcome.address, QString::fromUtf8(c.address));
    }
}
