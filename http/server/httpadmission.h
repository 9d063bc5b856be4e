#pragma once

#include "http/server/hangupwatch.h"
#include "http/server/httpserverlimits.h"

#include <QTimer>

#include <netinet/in.h>

#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

// Takes connections in from the listening socket and decides, by client
// address, which are served now, which wait for a slot of their own
// address, and which are refused. Waiting instead of refusing lets one peer
// run any number of transfers at once while it holds no more than its
// share of the server; the server's own cap is kept by leaving further
// peers in the system's listen queue.
class HttpAdmission
{
public:
    struct Server
    {
        // Takes a socket over; false when it could not (the socket is then
        // gone).
        std::function<bool(int fd, const sockaddr_in& peer)> serve;
        // A connection of this address has to wait for one of its own.
        std::function<void(quint32 address)> waiting;
        // The peer of a served socket hung up.
        std::function<void(int fd)> hungUp;
    };

    HttpAdmission(int listenFd, const HttpServerLimits& limits, Server server);
    // Closes the listening socket and every waiting connection.
    ~HttpAdmission();
    HttpAdmission(const HttpAdmission&) = delete;
    HttpAdmission& operator=(const HttpAdmission&) = delete;

    // A served connection of this address ended; its slot goes to a waiting
    // connection of the same address in admitWaiting().
    void ended(quint32 address);
    // Serves waiting connections whose address has a free slot, and takes
    // new ones in again when below the cap. Not from inside the library.
    void admitWaiting();
    // Served sockets are watched for hang-ups too.
    void watch(int fd) { m_hangups.watch(fd); }
    bool hasWaiting(quint32 address) const;
    int servedCount() const { return m_served; }
    int waitingCount() const { return m_waiting; }

private:
    struct Peer
    {
        int served = 0;
        std::deque<std::pair<int, sockaddr_in>> waiting;
    };

    void acceptPending();
    void place(int fd, const sockaddr_in& peer);
    bool serve(int fd, const sockaddr_in& peer, Peer& slots);
    void forgetIfIdle(quint32 address);
    void hungUp(int fd);
    void pauseAccepting(int retryMs);

    int m_listenFd;
    HttpServerLimits m_limits;
    Server m_server;
    HangupWatch m_hangups;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_retry;
    std::unordered_map<quint32, Peer> m_peers;
    std::unordered_map<int, quint32> m_waitingFds;
    std::vector<quint32> m_freed;
    int m_served = 0;
    int m_waiting = 0;
};
