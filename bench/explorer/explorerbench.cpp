// The desktop explorer's grid fed with a big folder, beside a folder of 10:
// first paint after the list arrives, memory the list adds, repaint after a
// page scroll, and thumbnail requests while scrolling the whole folder.
// Prints figures, never a verdict.

#include "app/application.h"
#include "core/errorreporter.h"
#include "files/nodequaymovermgrs.h"
#include "platform/clock.h"
#include "platform/qt/qtconnectivity.h"
#include "platform/qt/qtdesktoplauncher.h"
#include "platform/qt/qtfiledialogs.h"
#include "platform/qt/qtnetworkinterfaces.h"
#include "platform/qt/qtsessionautostart.h"
#include "platform/qt/qtsystemclipboard.h"
#include "platform/qt/qtsystemtray.h"
#include "ui/desktop/explorer/desktopexplorerview.h"
#include "ui/desktop/kit/desktopcontext.h"
#include "ui/explorer/fileitemlistmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {
// Builds a real explorer view in a window over a folder held in memory and measures it, kRuns
// times for a folder of 10 and then kRuns times for one of 100,000. Each run takes RSS readings
// around making the list and handing it over through refreshList, times the paint with grab(),
// then scrolls; the last run also sweeps the whole folder. Rows seen on screen are collected
// beside the explorer's request counter, so that the two can be compared. Figures carries the
// results to main, which prints medians and the last run's counts.
constexpr int kRuns = 5;

// Resident memory of this process: the second number in statm counts pages, so 25600 pages of 4096
// bytes give 100 MiB. Gives 0 when the file cannot be opened or read.
double rssMiB()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Sorts its own copy: the caller's list stays in run order, which main relies on when it takes
// value(0) as the first run. An even count averages the middle pair, so 10, 20, 30, 40 give 25.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// A peer's folder answered from memory: the next listing is whatever the
// bench put there; thumbnails come back at once, and every request is counted.
class ScriptedExplorer : public FileExplorer
{
public:
    ScriptedExplorer(NodeQuaymoverMgr& transfers, QString thumbPath)
        : FileExplorer(FileUri(QStringLiteral("sddefault:")))
        , m_transfers(transfers)
        , m_thumbPath(std::move(thumbPath))
    {
    }

    QList<FileItem> nextList;
    int thumbRequests = 0;

    bool isRemote() const override { return true; }
    QCoro::Task<ComExeResult<QString>> reqFileList() override
    {
        // Opens and fills the listing in one go, without suspending, so the whole list is in place
        // when this task finishes.
        applyListing(beginListing(), nextList);
        co_return ComExeResult<QString>::ok(QString());
    }
    QCoro::Task<ComExeResult<QString>> newFolder(QString) override
    {
        co_return ComExeResult<QString>::ok({});
    }
    QCoro::Task<ComExeResult<QString>> renameFolder(FileItem, QString) override
    {
        co_return ComExeResult<QString>::ok({});
    }
    QCoro::Task<> deleteFiles(QList<FileItem>) override { co_return; }
    QCoro::Task<ComExeResult<QString>> addFiles(QStringList) override
    {
        co_return ComExeResult<QString>::ok({});
    }
    void reqFiles(QList<FileItem>) override { }
    QStringList getReqFilesResult() const override { return {}; }
    CurReqFilesProgressInfo getCurReqFilesInfo() const override { return {}; }
    NodeQuaymoverMgr& getTransferMgr() override { return m_transfers; }

    // Reports nothing cached, so a thumbnail can only come from fetchThumb, where the request is
    // counted.
    std::optional<QString> cachedThumb(const FileUri&) override { return std::nullopt; }
    QCoro::Task<std::optional<QString>> fetchThumb(FileUri, std::function<bool()>) override
    {
        ++thumbRequests;
        co_return m_thumbPath;
    }

private:
    NodeQuaymoverMgr& m_transfers;
    QString m_thumbPath;
};

class ScriptedController : public DPFileExploreController
{
public:
    using DPFileExploreController::DPFileExploreController;
    QList<ExplorerMenuEntry> tileMenu(int) override { return {}; }
    bool hasDownloadButton() const override { return true; }
};

// What a peer's list answer holds: files of a few sizes, every fifth a JPEG.
QList<FileItem> makeList(int entries, int images)
{
    QList<FileItem> list;
    list.reserve(entries);
    // Spreads the images evenly: 100,000 entries with 20,000 images give a step of 5. images must
    // not exceed entries, or the step would be 0 and the modulo below would divide by it.
    const int step = images > 0 ? entries / images : entries + 1;
    for (int i = 0; i < entries; ++i) {
        // The last test caps the count when the division leaves a rest: 10 entries with 3 images
        // have step 3, and row 9 is left out because 9 / 3 is already 3.
        const bool image = images > 0 && i % step == 0 && i / step < images;
        FileItem item;
        // Zero-padded to six digits, so that among photos and among documents name order follows
        // row order; row 42 becomes document_000042.txt.
        item.uri = FileUri(QStringLiteral("sddefault:/%1%2")
                               .arg(image ? QStringLiteral("photo_") : QStringLiteral("document_"))
                               .arg(i, 6, 10, QLatin1Char('0'))
            + (image ? QStringLiteral(".jpg") : QStringLiteral(".txt")));
        item.fileSize = 1000 + qint64(i) * 37;
        item.modifyTimeMs = 1700000000000 + i;
        list.append(item);
    }
    return list;
}

// Handling one event can post others, so several passes are made. It does not wait for timers that
// are not due yet.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Blocks until the task ends while events keep running; a result, if there is one, is dropped.
template <typename T> void wait(QCoro::Task<T> task)
{
    QCoro::waitFor(task);
}

struct Figures
{
    QList<double> firstPaintMs;
    QList<double> listMiB;
    QList<double> addedMiB;
    // Five values per run, so 25 with kRuns at 5, and the median is the 13th in sorted order.
    QList<double> scrollRepaintMs;
    // From here down the fields are filled by the last run only.
    int requests = 0;
    int imageTilesShown = 0;
    int imageTilesShownOrMargin = 0;
    int pagesVisited = 0;
    double sweepS = 0;
};

// One window over a scripted peer folder; the list is handed over by a
// refresh, as when the peer's answer arrives.
struct Bench
{
    const DesktopContext& context;
    const QString& thumbPath;

    Figures run(int entries, int images)
    {
        Figures figures;
        for (int r = 0; r < kRuns; ++r) {
            // New for each run, so the request count starts at 0; shared because the bench still
            // feeds and reads it after the controller has it.
            auto explorer
                = std::make_shared<ScriptedExplorer>(context.transferMgrs.getMyNodeTransferMgr(), thumbPath);
            auto controller
                = std::make_unique<ScriptedController>(DesktopExplorerView::services(context), explorer);
            // Taken before the move below: the pointer goes to the view, but the controller itself
            // stays at the same address.
            ScriptedController& ctl = *controller;
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* view = new DesktopExplorerView(context, std::move(controller), &window);
            layout->addWidget(view);
            window.resize(850, 600);
            window.show();
            settle();

            // Built before the clock starts: the answer has arrived.
            const double empty = rssMiB();
            explorer->nextList = makeList(entries, images);
            settle();
            // Baseline with the list already made: with RSS at 100 MiB when empty, 130 here and
            // 170 after the paint, the list counts 30 and the rest 40.
            const double before = rssMiB();
            figures.listMiB.append(before - empty);
            // Rows shown (and in the fetch margin) since the hand-over: every
            // thumbnail request of this run should be for one of them.
            QSet<int> shown;
            QSet<int> shownOrMargin;
            const FileItemListModel& model = view->model();
            // Adds the rows visible now. It has to run at each scroll position after settling,
            // since rows missed here would make the requests look too many; sets keep a row seen
            // twice from counting twice.
            auto record = [&] {
                const auto [firstRow, lastRow] = view->grid().visibleRows();
                for (int row = std::max(0, firstRow); row <= lastRow && row < model.rowCount(); ++row)
                    shown.insert(row);
                const int lo = std::max(0, firstRow - FileItemListModel::kThumbMargin);
                const int hi = std::min(model.rowCount() - 1, lastRow + FileItemListModel::kThumbMargin);
                for (int row = lo; row <= hi; ++row)
                    shownOrMargin.insert(row);
            };
            QElapsedTimer timer;
            timer.start();
            wait(ctl.refreshList());
            // grab() renders the grid at once into a pixmap, so the time does not depend on when a
            // paint event would be delivered.
            view->grid().grab();
            figures.firstPaintMs.append(msSince(timer));
            settle();
            // Read after settling, so memory taken by work done in those event passes is included.
            figures.addedMiB.append(rssMiB() - before);
            record();
            // Only now, as dropping the list before the reading above could lower RSS and hide
            // part of what was added.
            explorer->nextList.clear();

            QScrollBar* bar = view->grid().verticalScrollBar();
            for (int page = 0; page < 5; ++page) {
                QElapsedTimer scroll;
                scroll.start();
                // The bar clamps to its maximum, so a folder that fits on one page stays put and
                // only the repaint is timed.
                bar->setValue(bar->value() + bar->pageStep());
                view->grid().grab();
                figures.scrollRepaintMs.append(msSince(scroll));
                settle();
                record();
            }

            if (r + 1 < kRuns)
                continue;
            // The last run sweeps the folder from the top, page by page.
            bar->setValue(0);
            settle();
            auto visit = [&] {
                view->grid().grab();
                settle();
                record();
                ++figures.pagesVisited;
            };
            QElapsedTimer sweep;
            sweep.start();
            visit();
            // Bounded by the folder's size: one page holds at least a row.
            for (int guard = 0; bar->value() < bar->maximum() && guard <= entries; ++guard) {
                bar->setValue(bar->value() + bar->pageStep());
                visit();
            }
            figures.sweepS = msSince(sweep) / 1000.0;
            auto countImages = [&](const QSet<int>& rows) {
                int n = 0;
                for (int row : rows)
                    n += model.data(model.index(row), FileItemListModel::IsImageRole).toBool() ? 1 : 0;
                return n;
            };
            // The counter runs from the start of this run, as do the two row sets, so the three
            // counts cover the same scrolling.
            figures.requests = explorer->thumbRequests;
            figures.imageTilesShown = countImages(shown);
            figures.imageTilesShownOrMargin = countImages(shownOrMargin);
        }
        return figures;
    }
};

void printRow(
    const char* what, const char* goal, const QString& big, const QString& small, const QString& ratio)
{
    std::printf(
        "%-44s %-26s %16s %16s %10s\n", what, goal, qPrintable(big), qPrintable(small), qPrintable(ratio));
}

QString num(double v, int decimals = 1)
{
    return QString::number(v, 'f', decimals);
}
QString ratio(double a, double b)
{
    return b > 0 ? num(a / b, 1) + QStringLiteral("x") : QStringLiteral("-");
}
}

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    QTemporaryDir dataDir;
    SystemClock clock;
    QtNetworkInterfaces interfaces;
    QtConnectivity connectivity;
    QtSystemTray tray;
    QtSystemClipboard clipboard;
    QtFileDialogs fileDialogs;
    QtDesktopLauncher launcher;
    // Never switched on here: no autostart entry is written.
    QtSessionAutostart autostart(QStringLiteral("com.vorl.quaymover"));
    AppOptions options;
    options.dataDir = dataDir.path();
    options.interfaces = QStringLiteral("lo=127.0.0.1");
    Application app(PlatformServices { &interfaces, &connectivity, nullptr, &clock, &tray, &clipboard,
                        &fileDialogs, &launcher, &autostart },
        options);
    wait(app.init());
    const DesktopContext context { app.selfNode(), app.nodeMgr(), app.shareClipBoardMgr(), app.saveDirMgr(),
        app.transferMgrs(), app.connectivityMgr(), app.config(), app.fileMgr(), app.localFileThumbMgr(),
        app.fileNamedMgr(), app.paths(), app.prefs(), app.callContext(), tray, clipboard, fileDialogs,
        launcher, *app.autostartSetting() };

    // The one thumbnail every request gets back.
    const QString thumbPath = dataDir.path() + QStringLiteral("/thumb.jpg");
    QImage thumb(160, 160, QImage::Format_RGB32);
    thumb.fill(QColor(90, 140, 200));
    thumb.save(thumbPath, "JPG");

    Bench bench { context, thumbPath };
    // Both folders have one image in five. They share one process, so memory is compared by
    // differences, not totals.
    const Figures small = bench.run(10, 2);
    const Figures big = bench.run(100000, 20000);

    std::printf("platform %s, window 850x600, %d runs each, medians\n",
        qPrintable(QGuiApplication::platformName()), kRuns);
    printRow(
        "", "goal", QStringLiteral("100,000 entries"), QStringLiteral("10 entries"), QStringLiteral("ratio"));
    printRow("list handed over -> first painted grid (ms)", "< 300", num(median(big.firstPaintMs), 2),
        num(median(small.firstPaintMs), 2), ratio(median(big.firstPaintMs), median(small.firstPaintMs)));
    printRow("RSS added, hand-over to first paint (MiB)", "< 80", num(median(big.addedMiB)),
        num(median(small.addedMiB)), QStringLiteral("-"));
    // Later runs can reuse memory freed by earlier ones and so show less growth; the first run of
    // each size is therefore shown apart.
    printRow("  same, first run only (MiB)", "< 80", num(big.addedMiB.value(0)), num(small.addedMiB.value(0)),
        QStringLiteral("-"));
    printRow("  the list itself, first run (MiB)", "", num(big.listMiB.value(0)), num(small.listMiB.value(0)),
        QStringLiteral("-"));
    printRow("scroll one page + repaint (ms)", "< 16", num(median(big.scrollRepaintMs), 2),
        num(median(small.scrollRepaintMs), 2),
        ratio(median(big.scrollRepaintMs), median(small.scrollRepaintMs)));
    printRow("last run, top-to-bottom sweep: pages", "", QString::number(big.pagesVisited),
        QString::number(small.pagesVisited), QStringLiteral("-"));
    printRow("  thumbnail requests, whole run", "<= image tiles shown", QString::number(big.requests),
        QString::number(small.requests), QStringLiteral("-"));
    printRow("  image tiles shown in that run", "", QString::number(big.imageTilesShown),
        QString::number(small.imageTilesShown), QStringLiteral("-"));
    printRow("  image tiles shown or in the fetch margin", "", QString::number(big.imageTilesShownOrMargin),
        QString::number(small.imageTilesShownOrMargin), QStringLiteral("-"));
    printRow("  sweep wall time (s)", "", num(big.sweepS, 2), num(small.sweepS, 2), QStringLiteral("-"));
    // Exit code 0 whatever the figures: the goals are printed, not checked.
    return 0;
}
