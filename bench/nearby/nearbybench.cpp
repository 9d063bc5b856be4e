// Time for a new node to list N nodes already announcing on the network:
// with its start-up query (what a node does), side by side with a node that
// only listens while the others announce every second (the anchor: what
// periodic announcements alone would give). Runs inside the network
// namespace that run.sh makes; prints one line per run and the medians.

#include "core/sharepreferenceutils.h"
#include "peers/nearbynodemgr.h"
#include "platform/clock.h"
#include "server/transfernode.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
struct Node
{
    QTemporaryDir dir;
    SharePreferenceUtils prefs { dir.path() + QStringLiteral("/prefs.json") };
    std::shared_ptr<TransferNode> self = std::make_shared<TransferNode>();
    std::unique_ptr<NearbyNodeMgr> mgr;

    Node(const Clock& clock, const QString& uuid, int host, bool announce, int intervalMs)
    {
        self->nodeUuid = uuid;
        self->nodeName = uuid;
        self->nodePlat = QStringLiteral("linux");
        self->nodeAddress = QStringLiteral("http://127.0.14.%1:51016").arg(host);
        prefs.setBool(SettingsKeys::kAnnounceNearby, announce);
        NearbyNodeMgr::Options options;
        options.announceIntervalMs = intervalMs;
        mgr = std::make_unique<NearbyNodeMgr>(
            clock, prefs, [this] { return self; }, options);
    }
};

// Milliseconds until the newcomer lists all others; -1 after 10 s.
double timeToList(const Clock& clock, int others, int run, bool query)
{
    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 0; i < others; ++i) {
        nodes.push_back(std::make_unique<Node>(
            clock, QStringLiteral("r%1-n%2").arg(run).arg(i), i + 1, true, query ? 600'000 : 1000));
        nodes.back()->mgr->start();
    }
    // The others settle before the clock runs: they hear each other, and
    // their answers to each other's start-up queries (one at once, one
    // deferred by the 1 s answer gap) are more than a gap old, as on a
    // network where they have been up a while.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    Node newcomer(clock, QStringLiteral("r%1-new").arg(run), 200, query, 600'000);
    QElapsedTimer timer;
    timer.start();
    newcomer.mgr->start();
    while (newcomer.mgr->nodes().size() < others) {
        if (timer.elapsed() > 10'000)
            return -1;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int others = argc > 1 ? std::atoi(argv[1]) : 10;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    SystemClock clock;
    std::vector<double> withQuery;
    std::vector<double> listening;
    for (int run = 0; run < runs; ++run) {
        const double q = timeToList(clock, others, run * 2, true);
        const double l = timeToList(clock, others, run * 2 + 1, false);
        std::printf("run %d: with query %.2f ms, listening only %.2f ms\n", run + 1, q, l);
        withQuery.push_back(q);
        listening.push_back(l);
    }
    const double mq = median(withQuery);
    const double ml = median(listening);
    std::printf("median time to list %d nearby nodes: with query %.2f ms, listening only (1 s announcements) "
                "%.2f ms, ratio %.3f\n",
        others, mq, ml, mq / ml);
    return 0;
}
