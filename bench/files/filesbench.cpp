// Times the files library's hot paths for bench/files/run.sh.
//   files_bench gen-jpegs DIR COUNT   COUNT photos of 4000 x 3000 (20 distinct)
//   files_bench list DIR OUT          one listFolderJson of DIR: "ms maxrss_kb sdId", JSON to OUT
//   files_bench thumbs DIR            thumbnails of every .jpg in DIR, one after another: "ms count"
#include "core/apppathmgr.h"
#include "files/filemgr.h"
#include "files/filenamedmgr.h"
#include "files/localfilethumbmgr.h"
#include "files/quaymovermgr.h"
#include "files/savedirmgr.h"
#include "platform/clock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QCoreApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <optional>

namespace {
// Measures the file library from the command line: genJpegs makes the photos, list times one
// folder listing and thumbs times thumbnails, each chosen in main. The last two build a Node over
// the folder first, so its set-up stays outside the clock, and address files by its sdId. await
// turns a coroutine into a blocking call: the task starts at once, and the event loop runs only if
// no result is there yet, since a quit() before exec() would be lost and the loop would never end.
template <typename T> T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    QEventLoop loop;
    auto wrapper = [&]() -> QCoro::Task<> {
        out = co_await std::move(task);
        loop.quit();
    };
    QCoro::Task<> running = wrapper();
    if (!out)
        loop.exec();
    return std::move(*out);
}

// Needed because an optional cannot hold void; a flag takes the place of the result.
void await(QCoro::Task<> task)
{
    bool done = false;
    QEventLoop loop;
    auto wrapper = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    QCoro::Task<> running = wrapper();
    if (!done)
        loop.exec();
}

// On Linux ru_maxrss is the peak in KiB since the process started, so memory used by set-up counts
// too.
long maxRssKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A data folder of its own with one space over `folder`.
struct Node
{
    // Declaration order matters: the managers are built from members above them, and destruction
    // in reverse removes the folder last.
    QTemporaryDir data;
    SystemClock clock;
    AppPathMgr paths { data.path() };
    QuaymoverMgr quaymover { paths };
    SaveDirMgr spaces { paths, quaymover, clock };
    FileMgr fileMgr { spaces };
    QString sdId;

    explicit Node(const QString& folder)
    {
        await(spaces.init());
        sdId = await(spaces.addAndSaveItem(folder, QStringLiteral("bench"))).sdId;
    }
};

int genJpegs(const QString& dir, int count)
{
    QDir().mkpath(dir);
    constexpr int kDistinct = 20;
    for (int i = 0; i < count; ++i) {
        const QString path = dir + QStringLiteral("/photo%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        // The first 20 are drawn, later ones copied: photo023 is a copy of photo003, which is
        // already written by then.
        if (i >= kDistinct) {
            QFile::copy(
                dir + QStringLiteral("/photo%1.jpg").arg(i % kDistinct, 3, 10, QLatin1Char('0')), path);
            continue;
        }
        QImage image(4000, 3000, QImage::Format_RGB32);
        // Seeded by the index, so each photo has its own noise and the same noise on every call.
        QRandomGenerator random(quint32(i + 1));
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int noise = int(random.bounded(48));
                // Masking wraps each channel: in red, at x 3999 of photo 0 with noise 47, 249 + 47
                // = 296 becomes 40.
                line[x] = qRgb(
                    (x / 16 + i * 13 + noise) & 255, (y / 12 + noise) & 255, ((x + y) / 28 + noise) & 255);
            }
        }
        if (!image.save(path, "JPEG", 90))
            return 1;
    }
    return 0;
}

int list(const QString& dir, const QString& out)
{
    Node node(dir);
    QElapsedTimer timer;
    timer.start();
    const ComExeResult<QByteArray> json
        = await(node.fileMgr.listFolderJson(FileUri(node.sdId + QLatin1Char(':'))));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!json.isSuccess())
        return 1;
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly) || file.write(*json.data()) != json.data()->size())
        return 1;
    std::printf("%.1f %ld %s\n", ms, maxRssKb(), qPrintable(node.sdId));
    return 0;
}

int thumbs(const QString& dir)
{
    Node node(dir);
    FileNamedMgr named(node.paths, node.clock);
    LocalFileThumbMgr thumbMgr(node.fileMgr, named);
    const QStringList names = QDir(dir).entryList({ QStringLiteral("*.jpg") }, QDir::Files, QDir::Name);
    QElapsedTimer timer;
    timer.start();
    for (const QString& name : names) {
        const auto result
            = await(thumbMgr.getThumbFilepath(FileUri(node.sdId + QStringLiteral(":/") + name)));
        // A call can succeed and still hold no thumbnail; either case ends the run without
        // figures, as the time would cover less work.
        if (!result.isSuccess() || !result.data()->has_value())
            return 1;
    }
    std::printf("%lld %lld\n", timer.elapsed(), qlonglong(names.size()));
    return 0;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("gen-jpegs"))
        return genJpegs(args[2], args[3].toInt());
    if (args.size() == 4 && args[1] == QLatin1String("list"))
        return list(args[2], args[3]);
    if (args.size() == 3 && args[1] == QLatin1String("thumbs"))
        return thumbs(args[2]);
    std::fprintf(stderr, "usage: files_bench gen-jpegs DIR COUNT | list DIR OUT | thumbs DIR\n");
    return 2;
}
