// A whole folder sent to a running node the way the explorer sends it (a
// FolderUploadItem: "newFolder" for each folder, then one "uploadFile" per
// file), for folders.sh:
//   folder_bench URL_BASE DIRURI FOLDER
// Prints "files bytes seconds" and exits non-zero unless every file arrived.
#include "core/apppathmgr.h"
#include "core/errorreporter.h"
#include "core/sharepreferenceutils.h"
#include "files/filemgr.h"
#include "files/folderuploaditem.h"
#include "files/httpfiletransferclient.h"
#include "files/nodequaymovermgr.h"
#include "files/nodequaymovermgrs.h"
#include "files/quaymovermgr.h"
#include "files/savedirmgr.h"
#include "peers/httpclients.h"
#include "platform/clock.h"
#include "server/nodepwdmgr.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {
const QString kStorageKey = QStringLiteral("0123456789abcdef0123456789abcdef");

QCoro::Task<> run(SaveDirMgr& saveDirMgr, NodeQuaymoverMgrs& mgrs, TransferNode node, QString dirUri,
    QString folder, int& exitCode)
{
    co_await saveDirMgr.init();
    QElapsedTimer timer;
    timer.start();
    const auto item = mgrs.getTransferMgr(node).uploadFolders({ folder }, dirUri)[0];
    QObject::connect(item.get(), &QuaymoverItem::changed, [item, timer, &exitCode] {
        if (!isFinalState(item->state()))
            return;
        exitCode = item->state() == QuaymoverState::QS_UPLOADED ? 0 : 1;
        std::printf("%d files %lld bytes %.3f s\n", item->filesDone(), item->total(),
            double(timer.nsecsElapsed()) / 1e9);
        QCoreApplication::exit(exitCode);
    });
}
}

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s URL_BASE DIRURI FOLDER\n", argv[0]);
        return 2;
    }
    const QStringList args = QCoreApplication::arguments();
    QTemporaryDir dir;
    SystemClock clock;
    AppPathMgr paths(dir.filePath(QStringLiteral("data")));
    QuaymoverMgr quaymoverMgr(paths);
    SaveDirMgr saveDirMgr(paths, quaymoverMgr, clock);
    FileMgr fileMgr(saveDirMgr);
    SharePreferenceUtils prefs(dir.filePath(QStringLiteral("prefs.json")));
    NodePwdMgr pwdMgr(prefs, clock, DataProtectUtils(kStorageKey), [] { return QStringLiteral("folder-bench"); });
    HttpClients clients;
    HttpFileTransferClient client(
        NodeCallContext { clients, pwdMgr, clock }, [] { return QStringLiteral("bench-node"); });
    NodeQuaymoverMgrs mgrs({ client, fileMgr, saveDirMgr, clock }, [] {
        TransferNode own;
        own.nodeUuid = QStringLiteral("folder-bench");
        return own;
    });
    // The node has no password, so a uuid it does not know gets a token it accepts.
    TransferNode node;
    node.nodeUuid = QStringLiteral("folder-bench-peer");
    node.nodeAddress = args[1];
    int exitCode = 1;
    QTimer::singleShot(0, &app, [&] { startDetached(run(saveDirMgr, mgrs, node, args[2], args[3], exitCode)); });
    app.exec();
    return exitCode;
}
