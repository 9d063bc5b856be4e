#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <netinet/in.h>

#include <vector>

// Hundreds or thousands of plain client sockets on loopback, for tests that
// need a crowd of peers at once. Nothing here runs the event loop, so what
// the crowd does before the caller spins it happens before the server has
// accepted a single connection.
class SocketCrowd
{
public:
    SocketCrowd() = default;
    ~SocketCrowd();
    SocketCrowd(const SocketCrowd&) = delete;
    SocketCrowd& operator=(const SocketCrowd&) = delete;

    // Opens count sockets to the server, spread over the source addresses in
    // turn. receiveBuffer > 0 shrinks each socket's receive buffer, so that a
    // peer that never reads stalls the server's answer early. False (with a
    // test failure) when a socket cannot be made or connected within 5 s.
    bool open(const QHostAddress& server, quint16 port, const QList<QHostAddress>& sources, int count,
        int receiveBuffer = 0);
    // Writes the bytes on one socket; the crowd's pieces are small enough
    // for the socket buffer, so the write is whole or the test fails.
    void send(int index, const QByteArray& bytes);
    // Closes every socket; the kernel sends each one's close at once.
    void close();
    int size() const { return int(m_sockets.size()); }

    // Lets the process hold count more descriptors, raising its soft limit
    // toward the hard one; false when even the hard limit is too low.
    static bool reserveDescriptors(int count);

private:
    std::vector<int> m_sockets;
};

// The address of an IPv4 host and port for bind() and connect().
sockaddr_in socketAddress(const QHostAddress& address, quint16 port);

// count source addresses 127.0.0.first, 127.0.0.first+1, ...
QList<QHostAddress> loopbackSources(int first, int count);
