/*
 * Gathers the hang-ups of many sockets in one epoll set, whose own descriptor a single notifier
 * watches on the Qt event loop. If the set cannot be made, watch() does nothing and no hang-up is
 * reported.
 */
#include "http/server/hangupwatch.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/epoll.h>
#include <unistd.h>

namespace {
constexpr int kBatch = 64;
}

HangupWatch::HangupWatch(Handler handler)
    : m_handler(std::move(handler))
    , m_epoll(::epoll_create1(EPOLL_CLOEXEC))
{
    if (m_epoll < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_epoll, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { collect(); });
}

HangupWatch::~HangupWatch()
{
    // The notifier must stop watching the descriptor before it is closed.
    m_notifier.reset();
    if (m_epoll >= 0)
        ::close(m_epoll);
}

void HangupWatch::watch(int fd)
{
    if (m_epoll < 0 || fd < 0)
        return;
    // One report is all a close needs: it cannot be undone. Hang-ups and
    // errors are reported whatever the mask.
    epoll_event event {};
    event.events = EPOLLRDHUP | EPOLLONESHOT;
    event.data.fd = fd;
    // After a report the socket stays in the set, disarmed; adding it again fails with EEXIST, and
    // MOD arms it anew.
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0 && errno == EEXIST)
        ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &event);
}

void HangupWatch::collect()
{
    epoll_event events[kBatch];
    int count = 0;
    // A full batch may have left more behind; a shorter one, or -1 on error, ends the loop.
    do {
        count = ::epoll_wait(m_epoll, events, kBatch, 0);
        for (int i = 0; i < count; ++i)
            m_handler(events[i].data.fd);
    } while (count == kBatch);
}
