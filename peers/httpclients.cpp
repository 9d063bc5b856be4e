#include "peers/httpclients.h"

#include "http/client/clienthelper.h"

namespace {
// connect / receive / send, in milliseconds; 0 means no limit.
constexpr int kTimeouts[][3] = {
    { 1000, 1000, 1000 }, // client1000
    { 2000, 2000, 2000 }, // client2000
    { 45000, 45000, 45000 }, // clientDefault
    // A file transfer may take hours, but a peer that stops taking or
    // giving bytes for this long is gone: the transfer fails instead of
    // hanging (the send and download limits count from the last byte).
    { 45000, 45000, 30000 }, // clientForUpload
    { 45000, 30000, 45000 }, // clientForDownload
};
// Peers whose sync connection stays open, as many as a node's server keeps
// alive while it is not crowded.
constexpr int kSyncConnections = 256;
}

HttpClients::HttpClients() = default;
HttpClients::~HttpClients() = default;

HttpClient& HttpClients::instance(Instance which)
{
    std::unique_ptr<HttpClient>& client = m_clients[which];
    if (!client) {
        const auto& t = kTimeouts[which];
        HttpClientOptions options { .cTimeout = t[0], .rTimeout = t[1], .sTimeout = t[2] };
        // Node-list syncs call every peer in turn every few seconds: each
        // keeps its connection between rounds instead of opening a new one.
        if (which == C1000)
            options.keptConnections = kSyncConnections;
        if (which == CDownload)
            options.receiveTimeoutCoversDownloads = false;
        client = ClientHelper::createClient(std::move(options));
    }
    return *client;
}

HttpClient& HttpClients::client1000()
{
    return instance(C1000);
}
HttpClient& HttpClients::client2000()
{
    return instance(C2000);
}
HttpClient& HttpClients::clientDefault()
{
    return instance(CDefault);
}
HttpClient& HttpClients::clientForUpload()
{
    return instance(CUpload);
}
HttpClient& HttpClients::clientForDownload()
{
    return instance(CDownload);
}
