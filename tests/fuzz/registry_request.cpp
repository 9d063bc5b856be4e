// A request body through the registry service's JSON routes, driven
// without sockets. Input: the first byte picks the route, the rest is the
// body, sent unsigned from 127.0.0.1. Every answer must be one of the
// service's own (an envelope with a code it names, or a 413); no body may
// make the database fail, and the stored reports stay within their cap.
#include "core/jsonutils.h"
#include "http/server/httprouter.h"
#include "platform/clock.h"
#include "tools/registry/registryservice.h"
#include "tools/registry/registrystore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
const char* const kRoutes[] = { "/api/quaymover/updateNodeInfo", "/api/quaymover/getNodeInfoList",
    "/api/appupdate/getUpdateInfo", "/log/logReport", "/api/logans/feedback/report" };
// Small, so that the inputs reach the dropping of the oldest reports.
constexpr qint64 kMaxReportBytes = 64 * 1024;

class TickingClock : public Clock
{
public:
    qint64 nowMs() const override { return m_now; }
    void advance(qint64 ms) { m_now += ms; }

private:
    qint64 m_now = 1'700'000'000'000;
};

struct Registry
{
    QTemporaryDir dir;
    TickingClock clock;
    RegistryStore store;
    std::unique_ptr<RegistryService> service;
    HttpRouter router;

    Registry()
    {
        store.setMaxReportBytes(kMaxReportBytes);
        if (!store.open(dir.filePath(QStringLiteral("registry.sqlite"))))
            std::abort();
        // No rate limits, or most inputs would meet the refusal instead of
        // the parsing behind it.
        RegistryService::Options options;
        options.logReportsPerMinute = 0;
        options.feedbackPerMinute = 0;
        options.newNodesPerMinute = 0;
        service
            = std::make_unique<RegistryService>(store, dir.path(), QStringLiteral("secret"), clock, options);
        router = service->router();
    }
};
Registry* registry = nullptr;

bool isOwnAnswer(const HttpResponse& response)
{
    if (response.status() == 413)
        return true;
    if (response.status() != 200)
        return false;
    const auto envelope
        = JsonUtils::parse(std::string_view(response.body().constData(), size_t(response.body().size())));
    if (!envelope.is_object() || !envelope.contains("data") || !envelope["message"].is_string()
        || !envelope["code"].is_number_integer())
        return false;
    switch (envelope["code"].get<qint64>()) {
    case 200:
    case RegistryService::kBadParamsCode:
    case RegistryService::kNodeKeyMismatchCode:
    case RegistryService::kNoUpdateCode:
    case RegistryService::kAddressMismatchCode:
        return true;
    default:
        return false;
    }
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    registry = new Registry;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    registry->clock.advance(1000);
    HttpRequest request;
    request.method = "POST";
    request.path = QString::fromLatin1(kRoutes[data[0] % std::size(kRoutes)]);
    request.clientAddress = QHostAddress(QStringLiteral("127.0.0.1"));
    request.body = QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const auto endpoint = registry->router.match(request.method, request.path);
    if (!endpoint)
        std::abort();
    const HttpResponse response = QCoro::waitFor(endpoint->handler()(std::move(request)));
    if (!isOwnAnswer(response)) {
        std::fprintf(stderr, "not an answer of the service: %d %s\n", response.status(),
            response.body().left(200).constData());
        std::abort();
    }
    if (registry->store.reportBytes() > kMaxReportBytes) {
        std::fprintf(stderr, "stored reports over their cap: %lld\n", registry->store.reportBytes());
        std::abort();
    }
    return 0;
}
