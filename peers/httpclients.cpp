#include "peers/httpclients.h"

namespace {
// connect / receive / send, in milliseconds; 0 means no limit.
constexpr int kTimeouts[][3] = {
    { 1000, 1000, 1000 }, // client1000
    { 2000, 2000, 2000 }, // client2000
    { 45000, 45000, 45000 }, // clientDefault
    // The send limit of uploads and the receive limit of downloads are the
    // set's transfer idle limit instead.
    { 45000, 45000, 0 }, // clientForUpload
    { 45000, 0, 45000 }, // clientForDownload
};
// Peers whose sync connection stays open, as many as a node's server keeps
// alive while it is not crowded.
constexpr int kSyncConnections = 256;
}

HttpClients::HttpClients(int transferIdleMs, RequestInterceptor interceptor)
    : m_transferIdleMs(transferIdleMs)
    , m_interceptor(std::move(interceptor))
{
}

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
        if (which == CUpload)
            options.sTimeout = m_transferIdleMs;
        if (which == CDownload) {
            options.rTimeout = m_transferIdleMs;
            options.receiveTimeoutCoversDownloads = false;
        }
        client = std::make_unique<HttpClient>(std::move(options), m_interceptor);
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
