// A process that rewrites the node's own files (settings, the list of
// storage spaces, the shared text) through the application's managers as
// fast as it can, so that a test can kill it in the middle of any write.
//
//   fault_writer DATA_DIR setup        one space, every value "0"
//   fault_writer DATA_DIR FIRST_ROUND  rewrites all three with FIRST_ROUND, FIRST_ROUND+1, ...
//
// It first prints what it found ("found id=... settings=... space=...
// clip=..."), then "round N" once all three files hold N.
#include "app/application.h"
#include "clipboard/shareclipboardmgr.h"
#include "core/sharepreferenceutils.h"
#include "files/savedirmgr.h"
#include "platform/clock.h"
#include "platform/connectivity.h"
#include "platform/networkinterfaces.h"

#include <QCoreApplication>
#include <QDir>

#include <qcoro/qcorotask.h>

#include <cstdio>

namespace {
const QString kRoundKey = QStringLiteral("faultRound");

class SteadyConnectivity : public Connectivity
{
public:
    ConnectivityState check() override { return ConnectivityState::wifi; }
};

void printLine(const QString& text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

std::optional<SaveDirItem> userSpace(Application& app)
{
    for (const SaveDirItem& item : app.saveDirMgr().getItems()) {
        if (item.sdId != SaveDirMgr::kDefaultSdId)
            return item;
    }
    return std::nullopt;
}

void writeRound(Application& app, const SaveDirItem& space, const QString& value)
{
    app.prefs().setString(kRoundKey, value);
    QCoro::Task<bool> rename = app.saveDirMgr().renameItem(space.sdId, value);
    QCoro::waitFor(rename);
    app.shareClipBoardMgr().onUpdate(value);
    app.shareClipBoardMgr().save();
}
}

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    const QStringList arguments = qapp.arguments();
    if (arguments.size() != 3)
        return 2;
    SystemClock clock;
    SteadyConnectivity connectivity;
    StaticNetworkInterfaces interfaces(
        { { QStringLiteral("lo"), QHostAddress(QStringLiteral("127.0.0.199")) } });
    AppOptions options;
    options.dataDir = arguments[1];
    Application app(PlatformServices { &interfaces, &connectivity, nullptr, &clock }, options);
    QCoro::Task<> init = app.init();
    QCoro::waitFor(init);
    app.shareClipBoardMgr().init();

    const std::optional<SaveDirItem> space = userSpace(app);
    printLine(QStringLiteral("found id=%1 settings=%2 space=%3 clip=%4")
                  .arg(app.installationId(), app.prefs().getString(kRoundKey),
                      space ? space->name : QString(), app.shareClipBoardMgr().shareContent().content));
    if (arguments[2] == QLatin1String("setup")) {
        const QString folder = arguments[1] + QStringLiteral("/space");
        QDir().mkpath(folder);
        QCoro::Task<SaveDirItem> add = app.saveDirMgr().addAndSaveItem(folder, QStringLiteral("0"));
        const SaveDirItem added = QCoro::waitFor(add);
        writeRound(app, added, QStringLiteral("0"));
        printLine(QStringLiteral("round 0"));
        return 0;
    }
    if (!space)
        return 3;
    // Bounded: the test kills it long before the last round.
    const qint64 first = arguments[2].toLongLong();
    for (qint64 round = first; round < first + 100000; ++round) {
        writeRound(app, *space, QString::number(round));
        printLine(QStringLiteral("round %1").arg(round));
    }
    return 0;
}
