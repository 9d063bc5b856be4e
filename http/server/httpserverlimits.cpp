#include "http/server/httpserverlimits.h"

#include <sys/resource.h>

#include <algorithm>

namespace {
// Descriptors left to the rest of the process: the UI, outgoing transfers,
// logs, thumbnails.
constexpr rlim_t kReservedDescriptors = 256;

// Desktop sessions often start programs with a soft limit of 1024 under a
// far higher hard one: the soft limit is raised as far as the caps need
// and the hard one allows. Answers the limit in force.
rlim_t raiseDescriptorLimit(rlim_t wanted)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            return raised.rlim_cur;
    }
    return limit.rlim_cur;
}
}

HttpServerLimits HttpServerLimits::fittedToDescriptors() const
{
    // A served connection may hold a file besides its socket; a queued one
    // holds its socket only.
    const rlim_t available
        = raiseDescriptorLimit(kReservedDescriptors + rlim_t(maxConnections) * 2 + rlim_t(maxQueued));
    const rlim_t budget
        = available > kReservedDescriptors * 2 ? available - kReservedDescriptors : available / 2;
    HttpServerLimits fitted = *this;
    fitted.maxConnections = unsigned(std::max<rlim_t>(1, std::min<rlim_t>(maxConnections, budget / 2)));
    fitted.maxConnectionsPerIp = std::min(maxConnectionsPerIp, fitted.maxConnections);
    fitted.maxQueued
        = unsigned(std::min<rlim_t>(maxQueued, budget - std::min(budget, rlim_t(fitted.maxConnections) * 2)));
    fitted.maxQueuedPerIp = std::min(maxQueuedPerIp, fitted.maxQueued);
    return fitted;
}
