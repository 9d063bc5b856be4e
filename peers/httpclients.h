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
    HttpClients();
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

    std::array<std::unique_ptr<HttpClient>, InstanceCount> m_clients;
    std::shared_ptr<const int> m_life = std::make_shared<const int>(0);
};
