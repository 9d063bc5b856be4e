#include "peers/httpclients.h"

#include "http/client/clienthelper.h"

namespace {
// connect / receive / send, in milliseconds; 0 means no limit.
constexpr int kTimeouts[][3] = {
    { 1000, 1000, 1000 }, // client1000
    { 2000, 2000, 2000 }, // client2000
    { 45000, 45000, 45000 }, // clientDefault
    { 45000, 45000, 0 }, // clientForUpload
    { 45000, 0, 45000 }, // clientForDownload
};
}

HttpClients::HttpClients() = default;
HttpClients::~HttpClients() = default;

HttpClient& HttpClients::instance(Instance which)
{
    std::unique_ptr<HttpClient>& client = m_clients[which];
    if (!client) {
        const auto& t = kTimeouts[which];
        client = ClientHelper::createClient({ .cTimeout = t[0], .rTimeout = t[1], .sTimeout = t[2] });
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
