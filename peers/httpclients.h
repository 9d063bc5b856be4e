#pragma once

#include "http/client/httpclient.h"

#include <array>
#include <memory>

// The client instances node calls share, each made on first use. All have
// an empty base URL (calls pass absolute URLs) and differ in their
// time-outs only. One set per process, made by the start-up code.
class HttpClients
{
public:
    // A file transfer may take hours, but a peer that stops taking or
    // giving bytes for this long is gone: the transfer fails instead of
    // hanging.
    static constexpr int kTransferIdleMs = 30000;

    // transferIdleMs: the send limit of uploads and the receive limit of
    // downloads, both counted from the last byte that moved. interceptor:
    // sees every request of every instance (a peer's requests go to its
    // TLS port there).
    explicit HttpClients(int transferIdleMs = kTransferIdleMs, RequestInterceptor interceptor = {});
    ~HttpClients();

    // Node-list syncs and self checks: a round over many peers stays short.
    HttpClient& client1000();
    // Interactive calls.
    HttpClient& client2000();
    // File operations.
    HttpClient& clientDefault();
    // No limit on sending the file.
    HttpClient& clientForUpload();
    // No limit on receiving the file.
    HttpClient& clientForDownload();
    // Expires with this set: a call that awaited other work first checks it
    // before it reaches for a client.
    std::weak_ptr<const void> lifeToken() const { return m_life; }

private:
    enum Instance { C1000, C2000, CDefault, CUpload, CDownload, InstanceCount };
    HttpClient& instance(Instance which);

    const int m_transferIdleMs;
    RequestInterceptor m_interceptor;
    std::array<std::unique_ptr<HttpClient>, InstanceCount> m_clients;
    std::shared_ptr<const int> m_life = std::make_shared<const int>(0);
};
