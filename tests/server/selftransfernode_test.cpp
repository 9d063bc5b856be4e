/*
 * Runs a node server on a loopback address, with faked connectivity and a preferences file in a
 * temporary directory. The tests follow the node's own record from stopped to started to renamed,
 * then check the refusal to start without a network and the storing of a preferred interface. The
 * start completes on the event loop, so a test that needs a running server waits for the counter
 * of started signals.
 */
#include "core/networkconnectivitymgr.h"
#include "core/sharepreferenceutils.h"
#include "platform/networkinterfaces.h"
#include "server/selftransfernode.h"

#include "tests/support/testutils.h"

#include <QSysInfo>

namespace {
struct NodeFixture : ::testing::Test
{
    // Members are built in this order and destroyed in reverse: prefs needs the path from dir, and
    // node is built from interfaces, connectivityMgr and prefs, so it has to be declared after
    // them.
    QTemporaryDir dir;
    FakeClock clock;
    FakeConnectivity connectivity;
    NetWorkConnectivityMgr connectivityMgr { connectivity, clock, {} };
    SharePreferenceUtils prefs { dir.filePath(QStringLiteral("shared_preferences.json")) };
    StaticNetworkInterfaces interfaces {
        { { QStringLiteral("lo9"), QHostAddress(QStringLiteral("127.0.10.90")) } }
    };
    SelfTransferNode node { interfaces, connectivityMgr, prefs,
        QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("书房") };
    int started = 0;
    void SetUp() override
    {
        QObject::connect(&node, &CommonHttpServerEx::serverStarted, [this] { ++started; });
    }
};
}

TEST_F(NodeFixture, SelfRecordWhileStoppedAndStarted)
{
    EXPECT_EQ(node.getServerAddress(), QStringLiteral("localhost"));
    // Held across the start below, so that the same pointer can show the address change from plain
    // localhost to one with a port.
    auto self = node.getSelfNode();
    EXPECT_EQ(self->nodeAddress, QStringLiteral("http://localhost"));
    EXPECT_TRUE(self->canRecv);
    EXPECT_EQ(self->nodeName, QStringLiteral("书房"));

    node.startServer();
    ASSERT_TRUE(waitUntil([&] { return started == 1; }));
    EXPECT_EQ(node.state(), EServerState::ESS_Started);
    EXPECT_TRUE(node.getServerAddress().startsWith(QStringLiteral("127.0.10.90:")));
    EXPECT_EQ(node.getSelfNode().get(), self.get()); // one record, updated in place
    EXPECT_EQ(self->nodeAddress, QStringLiteral("http://") + node.getServerAddress());

    node.setNodeName(QStringLiteral("客厅"));
    EXPECT_EQ(node.getSelfNode()->nodeName, QStringLiteral("客厅"));
    EXPECT_EQ(prefs.getString(QStringLiteral("spkey_deviceName")), QStringLiteral("客厅"));
    // Unnamed, peers see the computer's name; the setting stays empty.
    node.setNodeName(QString());
    EXPECT_EQ(node.getSelfNode()->nodeName, QSysInfo::machineHostName());
    EXPECT_EQ(prefs.getString(QStringLiteral("spkey_deviceName")), QString());
}

TEST_F(NodeFixture, NoNetworkRefusesToStart)
{
    connectivity.state = ConnectivityState::none;
    node.startServer();
    QCoreApplication::processEvents();
    EXPECT_EQ(node.state(), EServerState::ESS_NONE);
    EXPECT_EQ(started, 0); // no callback installed before the first real start
}

TEST_F(NodeFixture, PreferredInterfaceIsStoredUnlessAlreadyCurrent)
{
    node.startServer();
    ASSERT_TRUE(waitUntil([&] { return started == 1; }));
    // Choosing the address already in use writes nothing, so the key still reads as empty. wlan0
    // is not among the fixture's interfaces, yet its name is stored and read back.
    node.selectPrefServerInterface(*node.currentAddress());
    EXPECT_EQ(prefs.getString(QStringLiteral("PrefServerAddressKey")), QString());
    node.selectPrefServerInterface(ServerAddressItem(QStringLiteral("wlan0"), std::nullopt));
    EXPECT_EQ(prefs.getString(QStringLiteral("PrefServerAddressKey")), QStringLiteral("wlan0"));
    EXPECT_EQ(node.getSavedPrefAddressItem().interfaceName(), QStringLiteral("wlan0"));
}
