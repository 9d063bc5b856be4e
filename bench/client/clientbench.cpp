// Downloads one URL into a file with the node client, as a transfer item
// would (clientForDownload's time-outs), and prints bytes, seconds and MB/s.
#include "http/client/httpclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <csignal>
#include <cstdio>

namespace {
QCoro::Task<> run(QString url, QString target, int& exitCode)
{
    HttpClient client({ .cTimeout = 45000, .rTimeout = 0, .sTimeout = 45000 });
    QElapsedTimer timer;
    timer.start();
    const HttpOutcome outcome = co_await client.download(HttpClientRequest::get(url), target);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!outcome.ok()) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(outcome.error->text));
        exitCode = 1;
    } else {
        const qint64 bytes = QFileInfo(target).size();
        std::printf("%lld bytes %.3f s %.1f MB/s\n", bytes, seconds, double(bytes) / 1e6 / seconds);
        exitCode = 0;
    }
    QCoreApplication::exit(exitCode);
}
}

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s URL TARGET\n", argv[0]);
        return 2;
    }
    int exitCode = 1;
    // Started here and finished by the event loop; it ends the loop itself.
    run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), exitCode);
    app.exec();
    return exitCode;
}
