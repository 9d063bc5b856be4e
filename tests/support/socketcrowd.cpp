/*
 * Opens many client sockets with plain system calls and keeps their descriptors in one vector,
 * whose order gives the index that send takes. open connects them one after another, and close
 * empties the vector, so the destructor does not close a descriptor twice. reserveDescriptors can
 * make room beforehand by raising the process's limit on open files.
 */
#include "tests/support/socketcrowd.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Waits for a non-blocking connect to finish.
bool finishConnect(int fd, QDeadlineTimer deadline)
{
    pollfd entry { fd, POLLOUT, 0 };
    while (::poll(&entry, 1, int(std::max<qint64>(1, deadline.remainingTime()))) == 0) {
        if (deadline.hasExpired())
            return false;
    }
    // Becoming writable only means that the attempt has ended; SO_ERROR tells whether it
    // succeeded.
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}
}

SocketCrowd::~SocketCrowd()
{
    close();
}

bool SocketCrowd::open(const QHostAddress& server, quint16 port, const QList<QHostAddress>& sources,
    int count, int receiveBuffer)
{
    const sockaddr_in target = socketAddress(server, port);
    // One deadline is shared by all the sockets, not 5 s for each.
    const QDeadlineTimer deadline(5000);
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            ADD_FAILURE() << "socket " << i << ": " << std::strerror(errno);
            return false;
        }
        // Stored before a later step can fail, so that close also reaches a socket that never
        // connected.
        m_sockets.push_back(fd);
        if (receiveBuffer > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        // With 3 sources, sockets 0, 3 and 6 share the first. The list must not be empty, as its
        // size is the divisor; port 0 lets the kernel choose.
        const sockaddr_in source = socketAddress(sources[i % sources.size()], 0);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0
            || (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0
                && !(errno == EINPROGRESS && finishConnect(fd, deadline)))) {
            ADD_FAILURE() << "connect " << i << ": " << std::strerror(errno);
            return false;
        }
    }
    return true;
}

void SocketCrowd::send(int index, const QByteArray& bytes)
{
    const ssize_t written
        = ::send(m_sockets[size_t(index)], bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    EXPECT_EQ(written, bytes.size()) << "socket " << index << ": " << std::strerror(errno);
}

void SocketCrowd::close()
{
    for (const int fd : m_sockets)
        ::close(fd);
    m_sockets.clear();
}

bool SocketCrowd::reserveDescriptors(int count)
{
    const qsizetype open = QDir(QStringLiteral("/proc/self/fd")).count();
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    // With 20 entries listed and a count of 1000, this asks for a limit of 1084.
    const rlim_t wanted = rlim_t(open + count + 64);
    if (limit.rlim_cur >= wanted)
        return true;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted)
        return false;
    limit.rlim_cur = wanted;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

QList<QHostAddress> loopbackSources(int first, int count)
{
    QList<QHostAddress> sources;
    for (int i = 0; i < count; ++i)
        sources.append(QHostAddress(QStringLiteral("127.0.0.%1").arg(first + i)));
    return sources;
}

sockaddr_in socketAddress(const QHostAddress& address, quint16 port)
{
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    // toIPv4Address gives host byte order, while sockaddr_in holds network order.
    result.sin_addr.s_addr = htonl(address.toIPv4Address());
    return result;
}
