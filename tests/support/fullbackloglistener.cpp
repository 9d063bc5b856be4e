/*
 * Sets up a local port that completes no further handshakes: one socket listens with the smallest
 * backlog and never accepts, and a second one takes the single free place.
 */
#include "tests/support/fullbackloglistener.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

FullBacklogListener::FullBacklogListener(const char* address)
{
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, address, &addr.sin_addr);
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(m_listener, 0), 0);
    // The bind asked for port 0, so the port the kernel chose is read back for the connect and the
    // URL.
    socklen_t length = sizeof addr;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &length);
    // A backlog of 0 still queues one connection; this one fills it.
    m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(::connect(m_filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    m_url = QStringLiteral("http://%1:%2").arg(QLatin1String(address)).arg(ntohs(addr.sin_port));
}

FullBacklogListener::~FullBacklogListener()
{
    ::close(m_filler);
    ::close(m_listener);
}
