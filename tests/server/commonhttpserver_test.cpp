/*
 * Runs a real HTTP server on loopback addresses and checks its port and address choice, its start
 * and stop, and its routing. The test server overrides the hooks for resources, routes and the
 * random range, so a test can force a failure or a port. The fixture supplies two fixed interfaces
 * and counts the server's signals. A start finishes only after startServer has returned, so tests
 * wait for the state to leave ESS_Starting before they read the port or send a request.
 */
#include "server/commonhttpserverex.h"

#include "platform/networkinterfaces.h"
#include "server/responsewrap.h"
#include "server/routernode.h"
#include "server/routernodegroup.h"
#include "tests/support/enginefixture.h"
#include "tests/support/testutils.h"

#include <QTcpServer>

#include <qcoro/qcorosignal.h>

#include <set>

namespace {

const QHostAddress kNodeAddress(QStringLiteral("127.0.10.2"));
const QHostAddress kOtherAddress(QStringLiteral("127.0.10.3"));

QCoro::Task<HttpResponse> answerOk(HttpRequest)
{
    co_return ResponseWrap().getRes();
}

// A node-like server: one GET route, a group with a POST route, a route that
// throws, a route that waits on a gate. Lets tests fix the random range and
// make resource set-up or route building fail.
class TestServer : public CommonHttpServerEx
{
public:
    using CommonHttpServerEx::CommonHttpServerEx;

    // Zero-based index of the range to pick: 0 leads to 11016, 3 to 41016. Unset leaves the pick
    // to the base class.
    std::optional<int> forcedRange;
    bool resourcesFail = false;
    bool routesThrow = false;
    Gate gate;
    // Counts requests that have reached the /wait handler; it does not go down when they finish.
    int waiting = 0;

    // With resourcesFail set, the base class's set-up is not run at all.
    bool initRes() override { return !resourcesFail && CommonHttpServerEx::initRes(); }

protected:
    void onPathRouter(HttpRouter& router) override
    {
        // Thrown before any route is mounted; the start is then expected to fail with
        // networkUnavailable.
        if (routesThrow)
            throw std::runtime_error("route table broken");
        RouterNode(QStringLiteral("/ping"), &answerOk, true).mount(router);
        // Neither name has a slash; the route is reached as /grp/a.
        RouterNodeGroup group(QStringLiteral("grp"));
        group.addPost(QStringLiteral("a"), &answerOk);
        group.mount(router);
        // This lambda has no co_await or co_return, so it is no coroutine: the exception leaves
        // the call itself, before there is a task to await. The server still has to answer 500.
        RouterNode(
            QStringLiteral("/throw"),
            [](HttpRequest) -> QCoro::Task<HttpResponse> { throw std::runtime_error("handler failed"); },
            true)
            .mount(router);
        RouterNode(
            QStringLiteral("/wait"),
            [this](HttpRequest) -> QCoro::Task<HttpResponse> {
                // Counted before the wait, so a test that sees 1 knows the handler has been
                // entered.
                ++waiting;
                co_await qCoro(&gate, &Gate::opened);
                // Nothing captured and nothing of the request is used after the wait, so the
                // handler can finish when its connection is already gone.
                co_return ResponseWrap().getRes();
            },
            true)
            .mount(router);
    }
    int pickRandomRange(int count) override
    {
        return forcedRange ? *forcedRange : CommonHttpServerEx::pickRandomRange(count);
    }
};

class ServerTest : public ::testing::Test
{
protected:
    // With no preferred address set the first interface is served, which is why most tests expect
    // kNodeAddress.
    ServerTest()
        : m_interfaces({ { QStringLiteral("lo"), kNodeAddress }, { QStringLiteral("lo2"), kOtherAddress } })
        , m_server(m_interfaces)
    {
        QObject::connect(&m_server, &CommonHttpServerEx::serverStarted, [this] { ++m_started; });
        QObject::connect(&m_server, &CommonHttpServerEx::serverStopped, [this] { ++m_stopped; });
        QObject::connect(&m_server, &CommonHttpServerEx::serverError,
            [this](CommonError error) { m_errors.push_back(error); });
    }
    // Stopping here, in the destructor's body, lets serverStopped reach counters that still exist.
    // They are declared after m_server and so are destroyed before it.
    ~ServerTest() override { m_server.stopServer(); }

    // Starts and waits for the outcome.
    void startAndWait(TestServer& server)
    {
        server.startServer();
        // Returns on success and on failure alike, so callers check the state, port or errors
        // themselves.
        ASSERT_TRUE(waitUntil([&] { return server.state() != EServerState::ESS_Starting; }));
    }
    void startAndWait() { startAndWait(m_server); }
    std::optional<RawHttpResponse> fetch(const QByteArray& bytes)
    {
        return RawHttpClient::fetch(QHostAddress(m_server.getIPStr()), quint16(m_server.getPort()), bytes);
    }
    // Occupies ports of the node's address, as another program would.
    void occupy(std::initializer_list<quint16> ports)
    {
        for (quint16 port : ports) {
            auto holder = std::make_unique<QTcpServer>();
            ASSERT_TRUE(holder->listen(kNodeAddress, port)) << port;
            // The port stays taken until its holder is removed from the list.
            m_holders.push_back(std::move(holder));
        }
    }

    // Declared before m_server, which is built from it and must be destroyed first.
    StaticNetworkInterfaces m_interfaces;
    TestServer m_server;
    int m_started = 0;
    int m_stopped = 0;
    std::vector<CommonError> m_errors;
    std::vector<std::unique_ptr<QTcpServer>> m_holders;
};

TEST_F(ServerTest, StartsOnTheFirstPortAndReportsOnce)
{
    m_server.startServer();
    // The start is under way, not done, when startServer returns.
    EXPECT_EQ(m_server.state(), EServerState::ESS_Starting);
    m_server.startServer(); // ignored while starting
    ASSERT_TRUE(waitUntil([&] { return m_server.state() == EServerState::ESS_Started; }));
    EXPECT_EQ(toString(m_server.state()), "EServerState.ESS_Started");
    EXPECT_EQ(m_started, 1);
    EXPECT_EQ(m_server.getPort(), 51016);
    EXPECT_EQ(m_server.getIPStr(), kNodeAddress.toString());
    EXPECT_EQ(m_server.getUrl(), "http://127.0.10.2:51016");
    EXPECT_TRUE(m_errors.empty());

    // Starting again rebinds nothing and tells the listeners again.
    m_server.startServer();
    EXPECT_EQ(m_started, 2);
    EXPECT_EQ(m_server.state(), EServerState::ESS_Started);
    EXPECT_EQ(m_server.getPort(), 51016);
}

// The first attempt is 51016 and the second 51017; the third goes to a randomly picked range. Pick
// 3 gives 41016, that range's first port, but pick 4 is the range already in use, with two ports
// tried, so it goes on to 51018.
TEST_F(ServerTest, PortFallsBackByTheScheme)
{
    struct Case
    {
        std::initializer_list<quint16> taken;
        std::optional<int> forcedRange;
        qint64 expected;
    };
    const Case cases[] = {
        { { 51016 }, std::nullopt, 51017 },
        { { 51016, 51017 }, 0, 11016 },
        { { 51016, 51017 }, 3, 41016 },
        // The random pick fell on the first port's own range again.
        { { 51016, 51017 }, 4, 51018 },
    };
    for (const Case& c : cases) {
        // Frees the ports of the case before, which this one may need to occupy again.
        m_holders.clear();
        occupy(c.taken);
        m_server.forcedRange = c.forcedRange;
        startAndWait();
        EXPECT_EQ(m_server.getPort(), c.expected);
        // A started server would not bind again on the next start. The first case also leaves it
        // on 51017, which the second has to occupy.
        m_server.stopServer();
    }

    // Unforced, the third attempt lands on a range's first port or on 51018.
    m_holders.clear();
    occupy({ 51016, 51017 });
    m_server.forcedRange.reset();
    startAndWait();
    // Ranges 0 to 3 are untouched and begin at their first port; the fifth has already used 51016
    // and 51017.
    const std::set<qint64> allowed { 11016, 21016, 31016, 41016, 51018 };
    EXPECT_TRUE(allowed.count(m_server.getPort())) << m_server.getPort();
}

TEST_F(ServerTest, TenFailedBindsReportNetworkUnavailable)
{
    occupy({ 51016, 51017, 51018, 51019, 51020, 51021, 51022, 51023, 51024, 51025 });
    // Keeps every random pick in the fifth range, so the attempts walk straight through the ten
    // occupied ports, 51016 to 51025.
    m_server.forcedRange = 4;
    startAndWait();
    EXPECT_EQ(m_server.state(), EServerState::ESS_NONE);
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0], CommonErrors::networkUnavailable());
    EXPECT_EQ(m_server.lastError(), CommonErrors::networkUnavailable());
    EXPECT_EQ(m_started, 0);

    // One more free port in the same walk and it binds.
    m_holders.pop_back();
    startAndWait();
    // The holder removed was the last one, on 51025, so the tenth attempt succeeds. The walk has
    // to begin at 51016 again for this.
    EXPECT_EQ(m_server.getPort(), 51025);
}

TEST_F(ServerTest, PortSchemeSequence)
{
    EXPECT_EQ(m_server.tryNextPort(51016), 51017); // no ranges yet
    // Asking for the initial port sets up the ranges, with 51016 as the first port used.
    EXPECT_EQ(m_server.getInitPort(), 51016);
    m_server.forcedRange = 1;
    EXPECT_EQ(m_server.tryNextPort(51016), 51017);
    // The second port of the range has failed too, so the pick decides: range 1 begins at 21016.
    EXPECT_EQ(m_server.tryNextPort(51017), 21016);
    EXPECT_EQ(m_server.tryNextPort(21016), 21017);
    EXPECT_EQ(m_server.tryNextPort(21017), 21018); // random again: range 1
    EXPECT_EQ(m_server.tryNextPort(21018), 21019);

    // While stopped, getPort resets the ranges.
    EXPECT_EQ(m_server.getPort(), 51016);
    const auto& ranges = m_server.portRanges();
    ASSERT_EQ(ranges.size(), 5u);
    for (size_t i = 0; i < ranges.size(); ++i) {
        // For i = 0 the key is 10000 and the first port 11016; for i = 4 they are 50000 and 51016.
        EXPECT_EQ(ranges[i].first, qint64(i + 1) * 10000);
        EXPECT_EQ(ranges[i].second.firstPort(), qint64(i + 1) * 10000 + 1016);
        // Only the fifth range counts a try, for the 51016 just returned. Range 1, used by the
        // walk above, is back to 0.
        EXPECT_EQ(ranges[i].second.triedCount(), i == 4 ? 1 : 0);
    }
}

TEST(ChooseAddressTest, PreferredAddressTable)
{
    const QList<ServerAddressItem> list {
        { QStringLiteral("eth0"), QHostAddress(QStringLiteral("10.0.0.1")) },
        { QStringLiteral("eth0"), QHostAddress(QStringLiteral("10.0.0.2")) },
        { QStringLiteral("wlan0"), QHostAddress(QStringLiteral("192.168.1.5")) },
    };
    struct Case
    {
        std::optional<ServerAddressItem> preferred;
        // Index into list of the address that should be chosen.
        int expected;
    };
    const Case cases[] = {
        { std::nullopt, 0 },
        { ServerAddressItem(QStringLiteral("wlan0"), std::nullopt), 2 },
        { ServerAddressItem(QStringLiteral("eth0"), QHostAddress(QStringLiteral("10.0.0.2"))), 1 },
        { ServerAddressItem(QStringLiteral("eth0"), QHostAddress(QStringLiteral("10.0.0.9"))), 0 },
        { ServerAddressItem(QStringLiteral("wlan0"), QHostAddress(QStringLiteral("10.0.0.2"))), 2 },
        { ServerAddressItem(QStringLiteral("usb0"), std::nullopt), 0 },
    };
    for (const Case& c : cases) {
        const ServerAddressItem chosen = CommonHttpServer::chooseAddress(list, c.preferred);
        EXPECT_EQ(chosen, list[c.expected])
            << (c.preferred ? c.preferred->interfaceName().toStdString() : "none");
    }
}

TEST_F(ServerTest, PreferredInterfaceIsServedAndIsCurrent)
{
    m_server.setPreferredAddress(ServerAddressItem(QStringLiteral("lo2"), std::nullopt));
    startAndWait();
    EXPECT_EQ(m_server.getIPStr(), kOtherAddress.toString());
    EXPECT_EQ(m_server.addressList().size(), 2);
    EXPECT_TRUE(m_server.isAddressSameAsCur(ServerAddressItem(QStringLiteral("lo2"), kOtherAddress)));
    // The name alone is not enough: an item without an address differs from the current one,
    // although the same item was good enough as a preference.
    EXPECT_FALSE(m_server.isAddressSameAsCur(ServerAddressItem(QStringLiteral("lo2"), std::nullopt)));
    EXPECT_FALSE(m_server.isAddressSameAsCur(ServerAddressItem(QStringLiteral("lo"), kNodeAddress)));
    const auto response = fetch(RawHttpClient::request("GET", "/ping"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
}

TEST_F(ServerTest, StopClosesConnectionsAndFreesThePort)
{
    // Stopping while not started does nothing.
    m_server.stopServer();
    // A server that has not been started stays in ESS_NONE; ESS_Stopped is reached only from a
    // running one.
    EXPECT_EQ(m_server.state(), EServerState::ESS_NONE);
    EXPECT_EQ(m_stopped, 0);

    startAndWait();
    RawHttpClient idle;
    ASSERT_TRUE(idle.connectTo(kNodeAddress, 51016));
    idle.send(RawHttpClient::request("GET", "/ping"));
    // With its answer read, this connection has no request pending, and the client leaves it open.
    ASSERT_TRUE(idle.readResponse());
    RawHttpClient waiting;
    ASSERT_TRUE(waiting.connectTo(kNodeAddress, 51016));
    waiting.send(RawHttpClient::request("GET", "/wait"));
    // Without this wait the stop could come before the request has reached its handler.
    ASSERT_TRUE(waitUntil([&] { return m_server.waiting == 1; }));

    m_server.stopServer();
    EXPECT_EQ(m_server.state(), EServerState::ESS_Stopped);
    EXPECT_EQ(m_stopped, 1);
    EXPECT_TRUE(idle.waitForClosed(3000));
    EXPECT_TRUE(waiting.waitForClosed(3000));
    // The handler still waiting finishes harmlessly after its connection is gone.
    m_server.gate.open();
    QTcpServer reuse;
    // Listening on the same address and port succeeds only if the server has let go of it.
    EXPECT_TRUE(reuse.listen(kNodeAddress, 51016));
    // Once stopped, the URL and address fall back to local defaults, and the port to the first of
    // the scheme.
    EXPECT_EQ(m_server.getUrl(), "http://localhost");
    EXPECT_EQ(m_server.getIPStr(), "127.0.0.1");
    EXPECT_EQ(m_server.getPort(), 51016);

    // A restart binds again.
    reuse.close();
    // The port has to be released first, or this start would move on to 51017.
    startAndWait();
    EXPECT_EQ(m_server.state(), EServerState::ESS_Started);
    EXPECT_EQ(m_started, 2);
}

TEST_F(ServerTest, FailedStartsReturnToNone)
{
    struct Case
    {
        const char* name;
        bool noAddress;
        bool resourcesFail;
        bool routesThrow;
        CommonError expected;
    };
    const Case cases[] = {
        { "no address", true, false, false, CommonErrors::networkUnavailable() },
        { "resources", false, true, false,
            CommonError::make(CommonErrors::kGeneric, CommonErrors::kResourceInitFailedMsg) },
        { "route table throws", false, false, true, CommonErrors::networkUnavailable() },
    };
    for (const Case& c : cases) {
        StaticNetworkInterfaces interfaces(
            c.noAddress ? QList<NetworkAddressEntry>() : m_interfaces.ipv4Addresses());
        // A new server for each case, so no state or error carries over from the one before.
        TestServer server(interfaces);
        server.resourcesFail = c.resourcesFail;
        server.routesThrow = c.routesThrow;
        std::vector<CommonError> errors;
        QObject::connect(
            &server, &CommonHttpServerEx::serverError, [&](CommonError error) { errors.push_back(error); });
        startAndWait(server);
        EXPECT_EQ(server.state(), EServerState::ESS_NONE) << c.name;
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_EQ(errors[0], c.expected) << c.name;
        // The text code is the numeric code in decimal.
        EXPECT_EQ(errors[0].strCode, QString::number(c.expected.code)) << c.name;

        // Nothing is left half-started: a later start runs.
        server.resourcesFail = false;
        server.routesThrow = false;
        server.startServer();
        EXPECT_EQ(server.state(), EServerState::ESS_Starting) << c.name;
        // The outcome is not compared, because the "no address" server still has nothing to bind
        // to and fails again. For that one the stop below does nothing.
        ASSERT_TRUE(waitUntil([&] { return server.state() != EServerState::ESS_Starting; }));
        server.stopServer();
    }
}

TEST_F(ServerTest, RoutesByExactPathAndMethodWithCatchAll)
{
    struct Case
    {
        QByteArray method;
        QByteArray path;
        int status;
    };
    // A known path with the wrong method gives 404, not 405, and a trailing slash makes a
    // different path. The route that throws comes last and gives 500.
    const Case cases[] = {
        { "GET", "/ping", 200 },
        { "POST", "/grp/a", 200 },
        { "POST", "/ping", 404 },
        { "GET", "/grp/a", 404 },
        { "GET", "/ping/", 404 },
        { "GET", "/nothing", 404 },
        { "POST", "/nothing", 404 },
        { "PUT", "/nothing", 404 },
        { "DELETE", "/ping", 404 },
        { "PATCH", "/nothing", 404 },
        { "OPTIONS", "/nothing", 404 },
        { "HEAD", "/grp/a", 404 },
        { "GET", "/throw", 500 },
    };
    startAndWait();
    for (const Case& c : cases) {
        const auto response = fetch(RawHttpClient::request(c.method, c.path));
        ASSERT_TRUE(response) << c.method.constData() << ' ' << c.path.constData();
        EXPECT_EQ(response->status, c.status) << c.method.constData() << ' ' << c.path.constData();
        // An answer to HEAD carries no body, so only its status is checked.
        if (c.status == 404 && c.method != "HEAD") {
            EXPECT_EQ(response->body, "Page not found") << c.method.constData() << ' ' << c.path.constData();
        }
        if (c.status == 200) {
            // Compared as text, so key order and the lack of spaces count too. Both handlers that
            // answer 200 here share answerOk.
            EXPECT_EQ(response->body, R"({"code":200,"message":"","data":""})");
        }
    }
}

} // namespace
