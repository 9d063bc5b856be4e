#include "http/server/httpserverlimits.h"

#include <sys/resource.h>

#include <algorithm>

namespace {
// Descriptors left to the rest of the process: the UI, outgoing transfers,
// logs, thumbnails.
constexpr rlim_t kReservedDescriptors = 256;

// Desktop sessions often start programs with a soft limit of 1024 under a
// far higher hard one.
rlim_t raiseDescriptorLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            return raised.rlim_cur;
    }
    return limit.rlim_cur;
}
}

HttpServerLimits HttpServerLimits::fittedToDescriptors() const
{
    const rlim_t available = raiseDescriptorLimit();
    const rlim_t budget
        = available > kReservedDescriptors * 2 ? available - kReservedDescriptors : available / 2;
    HttpServerLimits fitted = *this;
    // A served connection may hold a file besides its socket.
    fitted.maxConnections = unsigned(std::max<rlim_t>(1, std::min<rlim_t>(maxConnections, budget / 2)));
    fitted.maxConnectionsPerIp = std::min(maxConnectionsPerIp, fitted.maxConnections);
    fitted.maxQueued = unsigned(std::min<rlim_t>(maxQueued, budget - fitted.maxConnections * 2));
    fitted.maxQueuedPerIp = std::min(maxQueuedPerIp, fitted.maxQueued);
    return fitted;
}
