// The node client's file calls against a running node, for run.sh:
//   download URL_BASE URI TARGET   the file uri into TARGET (HttpHelper::downloadUri)
//   upload URL_BASE DIRURI FILE    FILE into the folder uri (HttpHelper::uploadFileToUri)
//   token                          a request token for a node without password, as JSON
//   verified URL_BASE URI TARGET   the file into TARGET as a transfer item fetches it: continued-download
//                                  route into a part file, checked against the node's SHA-256
//   resume URL_BASE URI TARGET PERCENT
//                                  the same, continued from a part file that holds the first PERCENT of
//                                  the file (made untimed by a download cancelled there)
//   hash FILE                      the node's hasher over FILE
// They print "bytes seconds MB/s" of the timed part and exit non-zero when the call fails.
#include "core/sharepreferenceutils.h"
#include "files/filehasher.h"
#include "files/filehttphelper.h"
#include "files/httpfiletransferclient.h"
#include "files/verifieddownload.h"
#include "peers/httpclients.h"
#include "platform/clock.h"
#include "server/nodepwdmgr.h"
#include "server/transfernode.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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

QCoro::Task<> verified(Calls& calls, QString urlBase, QString uri, QString target, int& exitCode)
{
    HttpFileTransferClient client(calls.ctx, [] { return QStringLiteral("bench-node"); });
    VerifiedDownload download(target);
    QElapsedTimer timer;
    timer.start();
    const auto result
        = co_await download.run(client, calls.node(urlBase), FileUri(uri), -1, CancelToken {}, {});
    report(result, QFileInfo(target).size(), double(timer.nsecsElapsed()) / 1e9, exitCode);
    QCoreApplication::exit(exitCode);
}

// What VerifiedDownload does on a retry, step by step, so that the part it
// continues can be made first: the continued download, the node's hash, ours
// of the part, the rename.
QCoro::Task<> resume(Calls& calls, QString urlBase, QString uri, QString target, int percent, int& exitCode)
{
    const QString part = target + QStringLiteral(".part");
    const TransferNode node = calls.node(urlBase);
    CancelToken stop;
    qint64 size = -1;
    ProgressCallback onReceive = [&](qint64 done, qint64 total) {
        size = total;
        if (total > 0 && done * 100 >= total * percent)
            stop.cancel();
    };
    const ContinuedDownload first
        = co_await HttpHelper::downloadUriFrom(calls.ctx, node, FileUri(uri), part, 0, {}, stop, onReceive);
    const qint64 kept = size * percent / 100;
    if (first.result.isSuccessful() || first.etag.isEmpty() || size <= 0 || !QFile::resize(part, kept)) {
        std::fprintf(stderr, "could not make the part file\n");
        QCoreApplication::exit(exitCode = 1);
        co_return;
    }
    QElapsedTimer timer;
    timer.start();
    ContinuedDownload rest
        = co_await HttpHelper::downloadUriFrom(calls.ctx, node, FileUri(uri), part, kept, first.etag, {}, {});
    if (rest.result.isSuccessful()) {
        const HttpResult<QString> theirs = co_await HttpHelper::getFileHash(calls.ctx, node, FileUri(uri));
        const std::optional<QByteArray> ours = FileHasher::sha256OfPath(part);
        if (!theirs.data || !ours || QString::fromLatin1(*ours) != *theirs.data)
            rest.result = { -1, QString(), QStringLiteral("hash differs"), std::nullopt };
        else if (!QFile::rename(part, target))
            rest.result = { -1, QString(), QStringLiteral("rename failed"), std::nullopt };
    }
    report(rest.result, QFileInfo(target).size() - kept, double(timer.nsecsElapsed()) / 1e9, exitCode);
    QCoreApplication::exit(exitCode);
}

int hash(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    const std::optional<QByteArray> digest = FileHasher::sha256OfPath(path);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!digest)
        return 1;
    const qint64 bytes = QFileInfo(path).size();
    std::printf("%lld bytes %.3f s %.1f MB/s %s\n", bytes, seconds, double(bytes) / 1e6 / seconds,
        digest->constData());
    return 0;
}

int usage(const char* self)
{
    std::fprintf(stderr,
        "usage: %s download URL_BASE URI TARGET\n"
        "       %s upload URL_BASE DIRURI FILE\n"
        "       %s token\n"
        "       %s verified URL_BASE URI TARGET\n"
        "       %s resume URL_BASE URI TARGET PERCENT\n"
        "       %s hash FILE\n",
        self, self, self, self, self, self);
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
    if (std::strcmp(mode, "hash") == 0 && argc == 3)
        return hash(args[2]);
    const bool isResume = std::strcmp(mode, "resume") == 0;
    if (argc != (isResume ? 6 : 5))
        return usage(argv[0]);
    const QByteArray which(mode);
    if (which != "download" && which != "upload" && which != "verified" && !isResume)
        return usage(argv[0]);
    int exitCode = 1;
    // Started from the running loop, so that a call failing at once still
    // ends a loop that is already running.
    QTimer::singleShot(0, &app, [&] {
        if (which == "download")
            download(calls, args[2], args[3], args[4], exitCode);
        else if (which == "upload")
            upload(calls, args[2], args[3], args[4], exitCode);
        else if (which == "verified")
            verified(calls, args[2], args[3], args[4], exitCode);
        else
            resume(calls, args[2], args[3], args[4], args[5].toInt(), exitCode);
    });
    app.exec();
    return exitCode;
}
