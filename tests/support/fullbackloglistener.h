#pragma once

#include <QString>

// A listener whose accept queue is full: further connects stay in SYN_SENT
// because the kernel drops their SYNs, which is a real connect time-out on
// loopback.
class FullBacklogListener
{
public:
    explicit FullBacklogListener(const char* address);
    ~FullBacklogListener();
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;

    QString url() const { return m_url; }

private:
    int m_listener = -1;
    int m_filler = -1;
    QString m_url;
};
