#include "core/sharepreferenceutils.h"
#include "peers/nearbynodemgr.h"
#include "server/transfernode.h"

#include "tests/support/testutils.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcess>
#include <QTest>
#include <QUdpSocket>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Multicast on loopback needs lo's multicast flag and a route, which this
// machine's own lo may lack and which no test may change. So the whole
// binary moves into a network namespace of its own (root only) and sets
// them up there; nothing leaves it.
namespace {
QString g_skipReason;

bool run(const QStringList& args)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    return ip.waitForFinished(5000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

class OwnNetworkNamespace : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (geteuid() != 0) {
            g_skipReason = QStringLiteral("needs root to create a network namespace with multicast on lo");
            return;
        }
        // Sockets and child processes of this (the main) thread live in it.
        if (unshare(CLONE_NEWNET) != 0) {
            g_skipReason
                = QStringLiteral("unshare(CLONE_NEWNET) refused: ") + QString::fromLocal8Bit(strerror(errno));
            return;
        }
        if (!run({ QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up"),
                QStringLiteral("multicast"), QStringLiteral("on") })
            || !run({ QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("224.0.0.0/4"),
                QStringLiteral("dev"), QStringLiteral("lo") }))
            g_skipReason
                = QStringLiteral("cannot enable multicast on lo in the namespace (is iproute2 there?)");
    }
};
const auto* const g_namespace = ::testing::AddGlobalTestEnvironment(new OwnNetworkNamespace);

QString ipOf(int n)
{
    return QStringLiteral("127.0.13.%1").arg(n);
}

// One node: its record, its settings and its manager on 127.0.13.n.
struct Node
{
    QTemporaryDir dir;
    SharePreferenceUtils prefs { dir.path() + QStringLiteral("/prefs.json") };
    std::shared_ptr<TransferNode> self = std::make_shared<TransferNode>();
    std::unique_ptr<NearbyNodeMgr> mgr;

    Node(int n, const Clock& clock, NearbyNodeMgr::Options options, bool announce = true)
    {
        self->nodeUuid = QStringLiteral("uuid-%1").arg(n);
        self->nodeName = QStringLiteral("设备 %1").arg(n);
        self->nodePlat = QStringLiteral("linux");
        self->nodeAddress = QStringLiteral("http://%1:51016").arg(ipOf(n));
        prefs.setBool(SettingsKeys::kAnnounceNearby, announce);
        mgr = std::make_unique<NearbyNodeMgr>(
            clock, prefs, [this] { return self; }, options);
    }

    QStringList heard() const
    {
        QStringList out;
        for (const NearbyNode& node : mgr->nodes())
            out.append(node.nodeUuid);
        out.sort();
        return out;
    }
};

// A raw socket on the group: sends crafted datagrams from 127.0.13.n, or
// counts what a node sends.
struct RawPeer
{
    QUdpSocket socket;

    explicit RawPeer(int n)
    {
        EXPECT_TRUE(socket.bind(QHostAddress(ipOf(n)), 0)) << socket.errorString().toStdString();
    }

    void send(const QByteArray& data)
    {
        ASSERT_EQ(socket.writeDatagram(data, NearbyWire::kGroup, NearbyWire::kPort), data.size())
            << socket.errorString().toStdString();
    }
};

struct Listener
{
    QUdpSocket socket;
    QList<QNetworkDatagram> received;

    Listener()
    {
        EXPECT_TRUE(socket.bind(QHostAddress::AnyIPv4, NearbyWire::kPort,
            QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
        EXPECT_TRUE(
            socket.joinMulticastGroup(NearbyWire::kGroup, QNetworkInterface::interfaceFromName("lo")));
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams())
                received.append(socket.receiveDatagram());
        });
    }

    int countFrom(int n) const
    {
        return static_cast<int>(std::count_if(received.begin(), received.end(),
            [n](const QNetworkDatagram& d) { return d.senderAddress() == QHostAddress(ipOf(n)); }));
    }
};

QByteArray record(
    const QString& uuid, const QString& ip, const char* type = NearbyWire::kAnnounce, int port = 51016)
{
    QByteArray data = NearbyWire::write(type,
        { uuid, QStringLiteral("peer"), QStringLiteral("linux"), ip, static_cast<quint16>(port & 0xffff) });
    // Ports a node never sends, written over the one it would.
    if (port < 1 || port > 65535)
        data.replace("\"port\":" + QByteArray::number(port & 0xffff), "\"port\":" + QByteArray::number(port));
    return data;
}

struct NearbyTest : ::testing::Test
{
    SystemClock clock;

    void SetUp() override
    {
        if (!g_skipReason.isEmpty())
            GTEST_SKIP() << g_skipReason.toStdString();
    }

    static NearbyNodeMgr::Options fast(int announceMs, int expiryMs)
    {
        NearbyNodeMgr::Options options;
        options.announceIntervalMs = announceMs;
        options.expiryMs = expiryMs;
        return options;
    }
};
}

TEST_F(NearbyTest, ThreeNodesSeeEachOtherWithinASecondOfStarting)
{
    // The periodic announcement is far off: only the start-up query and its
    // answers can make the nodes known this soon.
    std::vector<std::unique_ptr<Node>> nodes;
    for (int n = 1; n <= 3; ++n) {
        nodes.push_back(std::make_unique<Node>(n, clock, fast(600'000, 1'800'000)));
        ASSERT_TRUE(nodes.back()->mgr->start());
    }
    const auto others = [](int n) {
        QStringList out;
        for (int m = 1; m <= 3; ++m) {
            if (m != n)
                out.append(QStringLiteral("uuid-%1").arg(m));
        }
        return out;
    };
    EXPECT_TRUE(waitUntil(
        [&] {
            for (int n = 1; n <= 3; ++n) {
                if (nodes[n - 1]->heard() != others(n))
                    return false;
            }
            return true;
        },
        3000))
        << nodes[0]->heard().join(',').toStdString() << " / " << nodes[1]->heard().join(',').toStdString()
        << " / " << nodes[2]->heard().join(',').toStdString();

    const NearbyNode& second = nodes[0]->mgr->nodes().constFirst().nodeUuid == QStringLiteral("uuid-2")
        ? nodes[0]->mgr->nodes().constFirst()
        : nodes[0]->mgr->nodes().constLast();
    EXPECT_EQ(second.url(), QStringLiteral("http://127.0.13.2:51016"));
    EXPECT_EQ(second.nodeName, QStringLiteral("设备 2"));
    EXPECT_EQ(second.nodePlat, QStringLiteral("linux"));
}

TEST_F(NearbyTest, ANodeThatStopsAnnouncingExpiresWhileTheOthersStay)
{
    std::vector<std::unique_ptr<Node>> nodes;
    for (int n = 4; n <= 6; ++n) {
        nodes.push_back(std::make_unique<Node>(n, clock, fast(100, 500)));
        ASSERT_TRUE(nodes.back()->mgr->start());
    }
    ASSERT_TRUE(waitUntil([&] { return nodes[0]->heard().size() == 2 && nodes[2]->heard().size() == 2; }));

    nodes[1]->mgr->setAnnounceEnabled(false);
    const QStringList withoutSilent { QStringLiteral("uuid-4"), QStringLiteral("uuid-6") };
    EXPECT_TRUE(waitUntil([&] {
        return nodes[0]->heard() == QStringList { QStringLiteral("uuid-6") }
        && nodes[2]->heard() == QStringList { QStringLiteral("uuid-4") };
    }));
    // Several time-outs later the announcing ones are still there, and the
    // silent node still hears them.
    QTest::qWait(1200);
    EXPECT_EQ(nodes[0]->heard(), QStringList { QStringLiteral("uuid-6") });
    EXPECT_EQ(nodes[1]->heard(), withoutSilent);
    EXPECT_FALSE(nodes[1]->prefs.getBool(SettingsKeys::kAnnounceNearby, true)) << "the choice is kept";
}

TEST_F(NearbyTest, HostileDatagramsAreDroppedAndAFloodStaysBounded)
{
    NearbyNodeMgr::Options options = fast(600'000, 1'800'000);
    options.maxEntries = 16;
    // Content and the cap, not rates (they have their own test): every
    // datagram here is weighed.
    options.perSender.burst = 1000;
    Node node(10, clock, options);
    ASSERT_TRUE(node.mgr->start());
    RawPeer peer(11);
    const QString from = ipOf(11);

    // Pads with a key of a later version, which is ignored, to exactly
    // `size` bytes.
    const auto sized = [&](const QString& uuid, qsizetype size) {
        QByteArray data = record(uuid, from);
        data.chop(1);
        data += ",\"pad\":\"\"}";
        return data.insert(data.size() - 2, QByteArray(size - data.size(), 'x'));
    };
    QByteArray wrongVersion = record(QStringLiteral("old"), from);
    wrongVersion.replace("\"v\":1", "\"v\":0");
    QByteArray textPort = record(QStringLiteral("textport"), from);
    textPort.replace("\"port\":51016", "\"port\":\"51016\"");
    const struct
    {
        const char* what;
        QByteArray data;
    } hostile[] = {
        { "one byte over the limit", sized(QStringLiteral("big"), NearbyWire::kMaxDatagram + 1) },
        { "far over the limit", sized(QStringLiteral("huge"), 8000) },
        { "not JSON", QByteArrayLiteral("hello, I am a node") },
        { "a JSON array", QByteArrayLiteral("[1,2,3]") },
        { "lying about its address", record(QStringLiteral("liar"), ipOf(12)) },
        { "naming another host", record(QStringLiteral("far"), QStringLiteral("192.168.1.5")) },
        { "claiming to be the listener", record(QStringLiteral("uuid-10"), from) },
        { "without an id", record(QString(), from) },
        { "an unknown type", record(QStringLiteral("odd"), from, "hello") },
        { "version 0", wrongVersion },
        { "port as text", textPort },
        { "port 0", record(QStringLiteral("port0"), from, NearbyWire::kAnnounce, 0) },
        { "port out of range", record(QStringLiteral("port70000"), from, NearbyWire::kAnnounce, 70000) },
    };
    for (const auto& c : hostile) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(node.mgr->onDatagram(c.data, QHostAddress(from)));
        peer.send(c.data);
    }
    // Datagrams on loopback arrive in order: once this one is heard, all
    // of the above have been read.
    peer.send(sized(QStringLiteral("fence"), NearbyWire::kMaxDatagram));
    ASSERT_TRUE(waitUntil([&] { return !node.heard().isEmpty(); }));
    EXPECT_EQ(node.heard(), QStringList { QStringLiteral("fence") })
        << "a datagram of exactly the limit is read";

    // Made-up nodes on ever new ports fill the table only up to its cap.
    for (int i = 0; i < 200; ++i)
        peer.send(record(QStringLiteral("flood-%1").arg(i), from, NearbyWire::kAnnounce, 1000 + i));
    ASSERT_TRUE(waitUntil([&] { return node.mgr->nodes().size() == 16; }));
    peer.send(record(QStringLiteral("late"), from, NearbyWire::kAnnounce, 999));
    QTest::qWait(300);
    EXPECT_EQ(node.mgr->nodes().size(), 16);
    EXPECT_FALSE(node.heard().contains(QStringLiteral("late")));
    EXPECT_TRUE(node.heard().contains(QStringLiteral("fence"))) << "a known node keeps its place";
}

TEST_F(NearbyTest, QueriesAreAnsweredAtMostOncePerGap)
{
    Listener listener;
    Node node(20, clock, fast(600'000, 1'800'000));
    ASSERT_TRUE(node.mgr->start());
    ASSERT_TRUE(waitUntil([&] { return listener.countFrom(20) == 1; })) << "the start-up query";
    RawPeer peer(21);
    for (int i = 0; i < 100; ++i)
        peer.send(record(QStringLiteral("asker"), ipOf(21), NearbyWire::kQuery));
    // One answer at once, one more for the queries of the gap; not 100.
    ASSERT_TRUE(waitUntil([&] { return listener.countFrom(20) >= 3; }, 3000));
    QTest::qWait(1500);
    EXPECT_EQ(listener.countFrom(20), 3);
    EXPECT_EQ(node.heard(), QStringList { QStringLiteral("asker") }) << "a query introduces its sender";
}

TEST_F(NearbyTest, AnnouncingOffSendsNothingButStillListens)
{
    Listener listener;
    Node node(30, clock, fast(100, 1'800'000), /*announce=*/false);
    EXPECT_FALSE(node.mgr->announceEnabled());
    ASSERT_TRUE(node.mgr->start());
    RawPeer peer(31);
    peer.send(record(QStringLiteral("asker"), ipOf(31), NearbyWire::kQuery));
    ASSERT_TRUE(waitUntil([&] { return node.heard() == QStringList { QStringLiteral("asker") }; }));
    // Start, a query and several announcement periods: not one datagram.
    QTest::qWait(600);
    EXPECT_EQ(listener.countFrom(30), 0);
    ASSERT_EQ(listener.countFrom(31), 1) << "the listener hears the group";

    node.mgr->setAnnounceEnabled(true);
    EXPECT_TRUE(waitUntil([&] { return listener.countFrom(30) >= 2; })) << "back on, it announces again";
    const auto json = nlohmann::json::parse(listener.received.constLast().data().toStdString());
    for (const char* secret : { "password", "pwd", "token", "apiAuth", "pList" })
        EXPECT_FALSE(json.contains(secret)) << secret;
    EXPECT_EQ(json.value("ip", ""), "127.0.13.30");
}

namespace {
// What an attacker throws at the port: text, truncated and keyless
// objects, oversized datagrams; never a record.
QByteArray junk(int i)
{
    switch (i % 4) {
    case 0:
        return QByteArray(40 + i % 200, char('a' + i % 26));
    case 1:
        return "{\"type\":\"announce\",\"v\":1,\"nodeUuid\":\"" + QByteArray::number(i);
    case 2:
        return "{\"x\":" + QByteArray(300, '[');
    default:
        return QByteArray(1400, '{');
    }
}

// The bytes waiting in the receive queues of this namespace's UDP sockets
// on port, as the kernel counts them (the Recv-Q of `ss`).
qint64 receiveQueueBytes(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray local = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    qint64 total = 0;
    for (const QByteArray& line : table.readAll().split('\n')) {
        // sl local_address rem_address st tx_queue:rx_queue ...
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 4 && fields[1].endsWith(local))
            total += fields[4].mid(fields[4].indexOf(':') + 1).toLongLong(nullptr, 16);
    }
    return total;
}

// Another sender, as the attacker's own process would be: a thread with a
// plain socket on 127.0.13.n, sending `count` junk datagrams spread evenly
// over `spanMs` while the node's loop runs.
class JunkSender
{
public:
    JunkSender(int n, int count, int spanMs)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in own {};
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = htonl(QHostAddress(ipOf(n)).toIPv4Address());
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
            ADD_FAILURE() << "cannot bind " << ipOf(n).toStdString();
            if (fd >= 0)
                ::close(fd);
            return;
        }
        m_thread = std::thread([this, fd, count, spanMs] {
            sockaddr_in group {};
            group.sin_family = AF_INET;
            group.sin_port = htons(NearbyWire::kPort);
            group.sin_addr.s_addr = htonl(NearbyWire::kGroup.toIPv4Address());
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i) {
                if (spanMs > 0)
                    std::this_thread::sleep_until(
                        start + std::chrono::microseconds(qint64(spanMs) * 1000 * i / count));
                const QByteArray data = junk(i);
                if (::sendto(fd, data.constData(), size_t(data.size()), 0,
                        reinterpret_cast<sockaddr*>(&group), sizeof group)
                    == data.size())
                    ++m_sent;
            }
            ::close(fd);
            m_done = true;
        });
    }
    ~JunkSender() { wait(); }
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool done() const { return m_done; }
    int sent() const { return m_sent; }

private:
    std::thread m_thread;
    std::atomic<int> m_sent { 0 };
    std::atomic<bool> m_done { false };
};
}

TEST_F(NearbyTest, ABurstOfJunkLeavesTheNodeListening)
{
    Node node(40, clock, fast(600'000, 1'800'000));
    ASSERT_TRUE(node.mgr->start());
    RawPeer genuine(42);
    // Whether a burst catches the reading at a bad moment is a race; a few
    // rounds make a node that can go deaf show it.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        {
            JunkSender burst(41, 3000, 10);
            ASSERT_TRUE(waitUntil([&] { return burst.done(); }));
            ASSERT_EQ(burst.sent(), 3000);
        }
        // A record sent into a full queue is lost in the kernel, node or
        // no node; a node that reads empties it at once.
        ASSERT_TRUE(waitUntil([] { return receiveQueueBytes(NearbyWire::kPort) == 0; }, 2000))
            << "still queued: " << receiveQueueBytes(NearbyWire::kPort) << " bytes";
        const QString uuid = QStringLiteral("after-burst-%1").arg(round);
        genuine.send(record(uuid, ipOf(42)));
        ASSERT_TRUE(waitUntil([&] { return node.heard() == QStringList { uuid }; }, 2000))
            << node.heard().join(',').toStdString();
    }
}

TEST_F(NearbyTest, AFloodOfJunkDoesNotDrownAQuietSender)
{
    Node node(45, clock, fast(600'000, 1'800'000));
    ASSERT_TRUE(node.mgr->start());
    RawPeer quiet(47);
    bool quietHeard = false;
    {
        JunkSender flood(46, 4000, 2000);
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < 8 && !flood.done(); ++i) {
            quiet.send(record(QStringLiteral("quiet"), ipOf(47)));
            waitUntil([&] { return flood.done() || elapsed.elapsed() > 250 * (i + 1); }, 1000);
            quietHeard = quietHeard || node.heard().contains(QStringLiteral("quiet"));
        }
        ASSERT_TRUE(waitUntil([&] { return flood.done(); }));
        EXPECT_GT(flood.sent(), 3900);
    }
    EXPECT_TRUE(quietHeard) << "heard during the flood: " << node.heard().join(',').toStdString();
    EXPECT_TRUE(waitUntil([] { return receiveQueueBytes(NearbyWire::kPort) == 0; }, 2000))
        << "still queued: " << receiveQueueBytes(NearbyWire::kPort) << " bytes";

    RawPeer late(48);
    late.send(record(QStringLiteral("after-flood"), ipOf(48)));
    EXPECT_TRUE(waitUntil([&] { return node.heard().contains(QStringLiteral("after-flood")); }, 2000))
        << node.heard().join(',').toStdString();
}

namespace {
// Entries as "id@n", with "?" when marked unverified, in the order heard.
QString entries(const NearbyNodeMgr& mgr)
{
    QStringList out;
    for (const NearbyNode& node : mgr.nodes())
        out.append(node.nodeUuid + QLatin1Char('@') + node.ip.section(QLatin1Char('.'), 3)
            + (node.unverified ? QStringLiteral("?") : QString()));
    return out.join(QLatin1Char(' '));
}
}

// Without sockets: datagrams handed in as received, on a clock of the
// test's own.
TEST(NearbyClaims, AnIdKeepsItsFirstAddressWhileThatOneAnnounces)
{
    FakeClock clock;
    NearbyNodeMgr::Options options;
    options.expiryMs = 10'000;
    Node node(1, clock, options);
    const struct
    {
        const char* what;
        qint64 advanceMs;
        int from;
        const char* uuid;
        const char* expect;
    } steps[] = {
        { "first heard", 0, 2, "dev", "dev@2" },
        { "the same address again", 1000, 2, "dev", "dev@2" },
        { "a second address while the first lives", 1000, 3, "dev", "dev@2 dev@3?" },
        { "the second again", 1000, 3, "dev", "dev@2 dev@3?" },
        { "the first again", 1000, 2, "dev", "dev@2 dev@3?" },
        { "another device beside them", 1000, 4, "other", "dev@2 dev@3? other@4" },
        { "the first silent for 9 s", 8000, 3, "dev", "dev@2 dev@3? other@4" },
        { "the first gone: the second takes over", 2000, 3, "dev", "dev@3 other@4" },
        { "the first back, now second", 1000, 2, "dev", "dev@3 dev@2?" },
        { "the holder's address under a new id", 1000, 3, "renamed", "renamed@3 dev@2" },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        clock.advance(step.advanceMs);
        const QString uuid = QString::fromLatin1(step.uuid);
        EXPECT_TRUE(node.mgr->onDatagram(record(uuid, ipOf(step.from)), QHostAddress(ipOf(step.from))));
        EXPECT_EQ(entries(*node.mgr), QString::fromLatin1(step.expect));
    }
    const auto first = std::find_if(node.mgr->nodes().begin(), node.mgr->nodes().end(),
        [](const NearbyNode& n) { return n.nodeUuid == QStringLiteral("renamed"); });
    ASSERT_NE(first, node.mgr->nodes().end());
    EXPECT_EQ(first->url(), QStringLiteral("http://127.0.13.3:51016"));
}

TEST(NearbyRates, AFloodingSenderIsDroppedWhileAQuietOneIsHeard)
{
    FakeClock clock;
    Node node(1, clock, NearbyNodeMgr::Options {});
    const QHostAddress flooder(ipOf(2));
    const QHostAddress quiet(ipOf(3));

    int heard = 0;
    for (int i = 0; i < 200; ++i) {
        if (i % 10 == 9)
            heard += node.mgr->onDatagram(record(QStringLiteral("flooder"), ipOf(2)), flooder);
        else
            node.mgr->onDatagram(junk(i), flooder);
    }
    // Its first records fit in its share, the rest not.
    EXPECT_EQ(heard, 2);
    EXPECT_FALSE(node.mgr->onDatagram(record(QStringLiteral("flooder"), ipOf(2)), flooder));
    EXPECT_TRUE(node.mgr->onDatagram(record(QStringLiteral("quiet"), ipOf(3)), quiet));

    clock.advance(1000);
    EXPECT_TRUE(node.mgr->onDatagram(record(QStringLiteral("flooder"), ipOf(2)), flooder))
        << "a sender that calms down is heard again";
}

// The certificate's fingerprint rides along as an optional key: read when
// it is one, left out (with the record kept) when it is not, and absent
// from the datagrams of nodes that have none.
TEST(NearbyWireTls, TheFingerprintIsAnOptionalKey)
{
    NearbyNode node;
    node.nodeUuid = QStringLiteral("0123456789abcdef0123456789abcdef");
    node.nodeName = QStringLiteral("n");
    node.nodePlat = QStringLiteral("linux");
    node.ip = QStringLiteral("127.0.0.5");
    node.port = 51016;
    EXPECT_FALSE(NearbyWire::write(NearbyWire::kAnnounce, node).contains(NearbyWire::kTlsSha256Key));
    const struct
    {
        const char* name;
        QString sent;
        QString read;
    } cases[] = {
        { "a fingerprint", QString(64, QLatin1Char('c')), QString(64, QLatin1Char('c')) },
        { "upper case", QString(64, QLatin1Char('C')), QString() },
        { "too short", QString(63, QLatin1Char('c')), QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node.tlsSha256 = c.sent;
        const auto read = NearbyWire::read(NearbyWire::write(NearbyWire::kAnnounce, node));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->node.tlsSha256, c.read);
        EXPECT_EQ(read->node.nodeUuid, node.nodeUuid);
    }
}
