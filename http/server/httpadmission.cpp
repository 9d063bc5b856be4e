/*
 * Accepts connections and decides by two counts, one per address and one for all, what becomes of
 * them. A new socket goes from acceptPending() to place(), which serves it, queues it or closes
 * it. When a served one ends, ended() just gives back the slot and notes the address;
 * admitWaiting() must be called afterwards to fill slots from the queues and to accept again. A
 * queued socket is owned here, a served one by the server.
 */
#include "http/server/httpadmission.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Connections taken from the listen queue per wake-up, so that a burst of
// peers cannot hold up the loop.
constexpr int kAcceptBatch = 64;
// Out of descriptors: the listen queue is left alone this long.
constexpr int kRetryMs = 100;
}

HttpAdmission::HttpAdmission(int listenFd, const HttpServerLimits& limits, Server server)
    : m_listenFd(listenFd)
    , m_limits(limits)
    , m_server(std::move(server))
    , m_hangups([this](int fd) { hungUp(fd); })
    , m_notifier(std::make_unique<QSocketNotifier>(listenFd, QSocketNotifier::Read))
{
    QObject::connect(
        m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { acceptPending(); });
    m_retry.setSingleShot(true);
    QObject::connect(&m_retry, &QTimer::timeout, m_notifier.get(), [this] { admitWaiting(); });
}

HttpAdmission::~HttpAdmission()
{
    m_notifier.reset();
    for (const auto& [fd, address] : m_waitingFds)
        ::close(fd);
    ::close(m_listenFd);
}

void HttpAdmission::acceptPending()
{
    // The listening socket must be non-blocking, since the loop may go on until accept4() finds
    // nothing; what a full batch leaves behind wakes the notifier again.
    for (int i = 0; i < kAcceptBatch; ++i) {
        if (m_served >= int(m_limits.maxConnections)) {
            // Further peers wait in the listen queue until a slot frees.
            m_notifier->setEnabled(false);
            return;
        }
        sockaddr_in peer {};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(
            m_listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // The peer still in the listen queue would keep the notifier firing in a tight loop
            // while no descriptor is free, so accepting pauses.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                pauseAccepting(kRetryMs);
            return;
        }
        place(fd, peer);
    }
}

void HttpAdmission::place(int fd, const sockaddr_in& peer)
{
    const quint32 address = ntohl(peer.sin_addr.s_addr);
    Peer& slots = m_peers[address];
    if (slots.served < int(m_limits.maxConnectionsPerIp)) {
        if (!serve(fd, peer, slots))
            forgetIfIdle(address);
        return;
    }
    if (slots.waiting.size() >= m_limits.maxQueuedPerIp || m_waiting >= int(m_limits.maxQueued)) {
        ::close(fd);
        return;
    }
    slots.waiting.emplace_back(fd, peer);
    // hungUp() tells a queued socket from a served one by this map.
    m_waitingFds.emplace(fd, address);
    ++m_waiting;
    m_hangups.watch(fd);
    m_server.waiting(address);
}

bool HttpAdmission::serve(int fd, const sockaddr_in& peer, Peer& slots)
{
    // Counted before the hand-over: the server reports the end of a
    // connection it took, possibly from inside the hand-over.
    ++slots.served;
    ++m_served;
    if (m_server.serve(fd, peer))
        return true;
    --slots.served;
    --m_served;
    return false;
}

void HttpAdmission::ended(quint32 address)
{
    const auto it = m_peers.find(address);
    if (it == m_peers.end())
        return;
    // The entry stays even at zero, since this may run inside serve(), which still holds a
    // reference to it.
    --it->second.served;
    --m_served;
    m_freed.push_back(address);
}

void HttpAdmission::admitWaiting()
{
    // Connections that end while these are being served go on a new list, kept for the next call.
    for (const quint32 address : std::exchange(m_freed, {})) {
        const auto it = m_peers.find(address);
        if (it == m_peers.end())
            continue;
        Peer& slots = it->second;
        while (!slots.waiting.empty() && slots.served < int(m_limits.maxConnectionsPerIp)
            && m_served < int(m_limits.maxConnections)) {
            // Copied, because pop_front() destroys the entry.
            const auto [fd, peer] = slots.waiting.front();
            slots.waiting.pop_front();
            m_waitingFds.erase(fd);
            --m_waiting;
            serve(fd, peer, slots);
        }
        forgetIfIdle(address);
    }
    // Accepting restarts only if it was stopped and no retry pause is running.
    if (m_served < int(m_limits.maxConnections) && !m_retry.isActive() && !m_notifier->isEnabled()) {
        m_notifier->setEnabled(true);
        // Whoever waits in the listen queue is taken in now, not on the
        // next turn of the loop.
        acceptPending();
    }
}

bool HttpAdmission::hasWaiting(quint32 address) const
{
    const auto it = m_peers.find(address);
    return it != m_peers.end() && !it->second.waiting.empty();
}

// Keeps the map from growing with the addresses of peers long gone.
void HttpAdmission::forgetIfIdle(quint32 address)
{
    const auto it = m_peers.find(address);
    if (it != m_peers.end() && it->second.served == 0 && it->second.waiting.empty())
        m_peers.erase(it);
}

void HttpAdmission::hungUp(int fd)
{
    const auto found = m_waitingFds.find(fd);
    if (found == m_waitingFds.end()) {
        m_server.hungUp(fd);
        return;
    }
    // Unread bytes can be a whole request from a peer that closed just its sending side and still
    // waits for the answer, so the socket keeps its place.
    int unread = 0;
    if (::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0)
        return;
    const quint32 address = found->second;
    // The number leaves the books before it is closed, as the next accepted socket may get the
    // same one.
    m_waitingFds.erase(found);
    std::erase_if(m_peers[address].waiting, [fd](const auto& entry) { return entry.first == fd; });
    --m_waiting;
    ::close(fd);
    forgetIfIdle(address);
}

void HttpAdmission::pauseAccepting(int retryMs)
{
    m_notifier->setEnabled(false);
    m_retry.start(retryMs);
}
