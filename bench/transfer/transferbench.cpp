// The node client's file calls against a running node, for run.sh:
//   download URL_BASE URI TARGET   the file uri into TARGET (HttpHelper::downloadUri)
//   upload URL_BASE DIRURI FILE    FILE into the folder uri (HttpHelper::uploadFileToUri)
//   token                          a request token for a node without password, as JSON
// The transfers print "bytes seconds MB/s" and exit non-zero when the call fails.
#include "core/sharepreferenceutils.h"
#include "files/filehttphelper.h"
#include "peers/httpclients.h"
#include "platform/clock.h"
#include "server/nodepwdmgr.h"
#include "server/transfernode.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {
// Any 32 characters: the bench stores nothing that needs protecting.
const QString kStorageKey = QStringLiteral("0123456789abcdef0123456789abcdef");
// The node has no password, so any uuid it does not know gets a token it accepts.
const QString kPeerUuid = QStringLiteral("transfer-bench-peer");

struct Calls
{
    QTemporaryDir dir;
    SystemClock clock;
    SharePreferenceUtils prefs { dir.filePath(QStringLiteral("prefs.json")) };
    NodePwdMgr pwdMgr { prefs, clock, DataProtectUtils(kStorageKey), [] { return QStringLiteral("transfer-bench"); } };
    HttpClients clients;
    NodeCallContext ctx { clients, pwdMgr, clock };

    TransferNode node(const QString& urlBase) const
    {
        TransferNode peer;
        peer.nodeUuid = kPeerUuid;
        peer.nodeAddress = urlBase;
        return peer;
    }
};

void report(const HttpResult<QString>& result, qint64 bytes, double seconds, int& exitCode)
{
    if (!result.isSuccessful()) {
        std::fprintf(stderr, "failed: code %lld %s\n", result.code, qPrintable(result.message));
        exitCode = 1;
        return;
    }
    std::printf("%lld bytes %.3f s %.1f MB/s\n", bytes, seconds, double(bytes) / 1e6 / seconds);
    exitCode = 0;
}

QCoro::Task<> download(Calls& calls, QString urlBase, QString uri, QString target, int& exitCode)
{
    QElapsedTimer timer;
    timer.start();
    const auto result
        = co_await HttpHelper::downloadUri(calls.ctx, calls.node(urlBase), FileUri(uri), target, CancelToken {}, {});
    report(result, QFileInfo(target).size(), double(timer.nsecsElapsed()) / 1e9, exitCode);
    QCoreApplication::exit(exitCode);
}

QCoro::Task<> upload(Calls& calls, QString urlBase, QString dirUri, QString file, int& exitCode)
{
    QElapsedTimer timer;
    timer.start();
    const auto result = co_await HttpHelper::uploadFileToUri(calls.ctx, calls.node(urlBase), FileUri(dirUri), file, {});
    report(result, QFileInfo(file).size(), double(timer.nsecsElapsed()) / 1e9, exitCode);
    QCoreApplication::exit(exitCode);
}

int usage(const char* self)
{
    std::fprintf(stderr,
        "usage: %s download URL_BASE URI TARGET\n"
        "       %s upload URL_BASE DIRURI FILE\n"
        "       %s token\n",
        self, self, self);
    return 2;
}
}

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return usage(argv[0]);
    const QStringList args = QCoreApplication::arguments();
    Calls calls;
    const char* mode = argv[1];
    if (std::strcmp(mode, "token") == 0 && argc == 2) {
        std::printf("%s\n", calls.pwdMgr.genReqApiAuth(kPeerUuid).dump().c_str());
        return 0;
    }
    if (argc != 5)
        return usage(argv[0]);
    const bool isDownload = std::strcmp(mode, "download") == 0;
    if (!isDownload && std::strcmp(mode, "upload") != 0)
        return usage(argv[0]);
    int exitCode = 1;
    // Started from the running loop, so that a call failing at once still
    // ends a loop that is already running.
    QTimer::singleShot(0, &app, [&] {
        if (isDownload)
            download(calls, args[2], args[3], args[4], exitCode);
        else
            upload(calls, args[2], args[3], args[4], exitCode);
    });
    app.exec();
    return exitCode;
}
