#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

// Reports, once per arming, that the peer of a socket closed its side or
// reset it. The HTTP library reads a socket only until a short read, so a
// close that arrives together with the last bytes of a request (or before
// the connection is taken in) would otherwise be noticed only at a
// time-out, with the socket, its buffers and its files held until then.
class HangupWatch
{
public:
    using Handler = std::function<void(int fd)>;

    explicit HangupWatch(Handler handler);
    ~HangupWatch();
    HangupWatch(const HangupWatch&) = delete;
    HangupWatch& operator=(const HangupWatch&) = delete;

    // Arms (or re-arms) the watch for the socket; closing the socket ends it.
    void watch(int fd);

private:
    void collect();

    Handler m_handler;
    int m_epoll = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
