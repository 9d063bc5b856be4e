// Serves POST /bench with the response envelope, for run.sh.
// Usage: server_bench ADDRESS PORT [CONNECTION_MEMORY]

#include "http/server/httpserverengine.h"
#include "server/responsewrap.h"
#include "server/routernode.h"

#include <QCoreApplication>

#include <cstdio>

// Runs an HTTP server with two routes until it is stopped: /bench parses the posted JSON and
// returns it in the response envelope, /upload takes a body and throws it away. Routes are added
// before the router is moved into the engine. Exits with 2 on a wrong argument count and 1 when
// listening fails.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: server_bench ADDRESS PORT [CONNECTION_MEMORY]\n");
        return 2;
    }
    HttpRouter router;
    RouterNode(
        QStringLiteral("/bench"),
        [](HttpRequest request) -> QCoro::Task<HttpResponse> {
            ResponseWrap wrap;
            // With exceptions switched off, a malformed body gives a discarded value instead of
            // throwing.
            wrap.setData(nlohmann::ordered_json::parse(request.body.constData(), nullptr, false));
            co_return wrap.getRes();
        },
        false)
        .mount(router);
    // Drops an upload as it arrives: what the connection memory does to upload speed.
    class Discard : public HttpBodySink
    {
    public:
        QCoro::Task<std::optional<HttpResponse>> onData(QByteArray) override { co_return std::nullopt; }
        QCoro::Task<HttpResponse> onEnd() override { co_return ResponseWrap().getRes(); }
    };
    router.addPost(QStringLiteral("/upload"), HttpEndpoint::stream([](HttpRequest) {
        return std::variant<HttpResponse, std::unique_ptr<HttpBodySink>>(std::make_unique<Discard>());
    }));
    HttpServerLimits limits;
    if (argc == 4)
        limits.connectionMemory = size_t(std::atoll(argv[3]));
    HttpServerEngine engine(std::move(router), limits);
    QString error;
    if (!engine.listen(QHostAddress(QString::fromLocal8Bit(argv[1])), quint16(std::atoi(argv[2])), &error)) {
        std::fprintf(stderr, "listen failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("listening\n");
    // Output to a pipe is buffered, so without the flush a waiting script would not see this line.
    std::fflush(stdout);
    return app.exec();
}
