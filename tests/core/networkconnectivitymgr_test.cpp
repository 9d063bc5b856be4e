/*
 * Sends timed connectivity states to NetWorkConnectivityMgr through a fake source and counts the
 * restarts it asks for. Each row lists its events, in milliseconds from the start, with the
 * expected count. Only the fake clock moves, so no test waits.
 */
#include "core/networkconnectivitymgr.h"

#include "tests/support/testutils.h"

namespace {
struct Event
{
    qint64 atMs;
    ConnectivityState state;
};

struct FilterCase
{
    const char* name;
    std::vector<Event> events;
    int restarts;
};

class ConnectivityFilter : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(ConnectivityFilter, RestartsServer)
{
    FakeClock clock;
    FakeConnectivity connectivity;
    int restarts = 0;
    NetWorkConnectivityMgr mgr(connectivity, clock, [&] { ++restarts; });
    mgr.startMonitor();
    const qint64 start = clock.nowMs();
    for (const Event& event : GetParam().events) {
        // The clock goes first, so that the event arrives at its own time.
        clock.set(start + event.atMs);
        connectivity.emitEvent(event.state);
    }
    // Read without waiting: the callback must have run before emitEvent returns.
    EXPECT_EQ(restarts, GetParam().restarts);
}

using S = ConnectivityState;
// In "filtered_does_not_extend" 600 is dropped, and 1100 is measured from 0, not from 600, so it
// restarts again.
INSTANTIATE_TEST_SUITE_P(
    Events, ConnectivityFilter,
    ::testing::Values(FilterCase { "same_state_500ms", { { 0, S::wifi }, { 500, S::wifi } }, 1 },
                      FilterCase { "other_state_500ms", { { 0, S::wifi }, { 500, S::ethernet } }, 2 },
                      FilterCase { "same_state_1000ms", { { 0, S::wifi }, { 1000, S::wifi } }, 2 },
                      // A filtered event does not move the window on.
                      FilterCase { "filtered_does_not_extend", { { 0, S::wifi }, { 600, S::wifi }, { 1100, S::wifi } }, 2 },
                      FilterCase { "none_after_wifi", { { 0, S::wifi }, { 2000, S::none } }, 1 },
                      FilterCase { "bluetooth", { { 0, S::bluetooth } }, 0 },
                      // The first event is accepted even when it repeats the initial state.
                      FilterCase { "first_none_then_wifi", { { 0, S::none }, { 10, S::wifi } }, 1 }),
    [](const auto& info) { return std::string(info.param.name); });
}
