/*
 * Lists, downloads and uploads files on a device for the command line. Each command has place()
 * turn its DEVICE:SPACE/PATH text into a node, its spaces and a uri, then asks for a listing or
 * builds transfer items and follows them one after another in runItem(). The arguments of one get
 * or send are independent: a failure is printed, `worst` keeps the highest exit code, and the loop
 * goes on. The coroutines take strings and requests by value because a caller's temporaries may be
 * gone after a co_await; the sink is a reference and must live until the task ends.
 */
#include "cli/clifiles.h"

#include "cli/clirunner.h"
#include "cli/clisink.h"
#include "cli/clitable.h"
#include "core/errorreporter.h"
#include "files/filedownloaditem.h"
#include "files/filehttphelper.h"
#include "files/fileuploaditem.h"
#include "files/folderdownloaditem.h"
#include "files/folderuploaditem.h"
#include "files/nodequaymovermgr.h"
#include "files/nodequaymovermgrs.h"
#include "peers/httphelper.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <qcoro/qcorotimer.h>

#include <nlohmann/json.hpp>

namespace {
using Json = nlohmann::ordered_json;

// One compact object per line, so a script can read the output line by line while a transfer is
// still running.
void printJson(CliSink& sink, const Json& json)
{
    sink.out(QString::fromStdString(json.dump()) + QLatin1Char('\n'));
}

// A failed call to the device: silence is "offline", a refused password
// is told apart from the rest.
CliExit exitOf(const CommonError& error, bool noAnswer)
{
    if (noAnswer || error.code == CommonErrors::kUnreachable)
        return CliExit::NotFound;
    if (error.code == CommonErrors::kWrongPassword)
        return CliExit::Refused;
    return CliExit::Failed;
}

QString failureText(const QuaymoverItem& item)
{
    // The failure's enum value is the index here, so the order must follow the enum: a text put in
    // the middle would shift every message after it.
    static const char* const kTexts[] = { "none", "cancelled", "the device went offline",
        "the device stopped answering", "this device's disk is full", "the device refused it",
        "the device's file changed", "the local file could not be read or written", "failed", "paused" };
    QString text = QLatin1String(kTexts[int(item.failure())]);
    if (!item.failureDetail().isEmpty())
        text += QStringLiteral(": ") + item.failureDetail();
    return text;
}

// Zero or less shows as "-"; 86400000 gives 1970-01-02T00:00:00Z, in UTC so that the output does
// not depend on this machine's time zone.
QString modified(qint64 ms)
{
    return ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate) : QStringLiteral("-");
}
}

// Resolves the device first, then fetches its spaces, and only then picks one, since an id or a
// name can be matched only against that list. Callers should read *exit only when nothing is
// returned.
QCoro::Task<std::optional<CliFiles::Place>> CliFiles::place(QString argument, CliSink& sink, CliExit* exit)
{
    const DeviceLocation location = DeviceLocation::parse(argument);
    Place found;
    found.node = co_await m_runner.resolve(location.device, sink, exit);
    if (!found.node)
        co_return std::nullopt;
    const auto spaces = co_await HttpHelper::getSaveDirList(
        m_runner.services().callContext, found.node->transferNode->nodeAddress);
    if (!spaces.isSuccess()) {
        sink.err(QStringLiteral("%1: %2\n").arg(location.device, spaces.errorValue().message));
        *exit = exitOf(spaces.errorValue(), false);
        co_return std::nullopt;
    }
    found.spaces = *spaces.data();
    // "DEVICE:" names the device alone, as "DEVICE" does.
    found.hasSpace = location.hasSpace && !(location.space.isEmpty() && location.path.isEmpty());
    if (!found.hasSpace)
        co_return found;
    // By id, else by name; "DEVICE:/PATH" is in the first, default space.
    const SaveDirItemBean* space
        = location.space.isEmpty() && !found.spaces.isEmpty() ? &found.spaces[0] : nullptr;
    // An id match anywhere in the list wins over a name match, which is why there are two loops:
    // with the spaces (id 1, name 2) and (id 2, name 1), "DEVICE:2" is the second one. Both loops
    // leave an already chosen default space alone.
    for (const SaveDirItemBean& candidate : found.spaces) {
        if (!space && candidate.sdId == location.space) {
            space = &candidate;
            break;
        }
    }
    for (const SaveDirItemBean& candidate : found.spaces) {
        if (!space && candidate.name == location.space)
            space = &candidate;
    }
    if (!space) {
        sink.err(QStringLiteral("%1 has no space %2 (see quaymover ls %1)\n")
                     .arg(location.device, location.space));
        *exit = CliExit::Failed;
        co_return std::nullopt;
    }
    found.uri = FileUri(space->sdId + QStringLiteral(":/") + location.path);
    co_return found;
}

QCoro::Task<int> CliFiles::ls(CliRequest request, CliSink& sink)
{
    CliExit exit = CliExit::Done;
    const std::optional<Place> where = co_await place(request.arguments[0], sink, &exit);
    if (!where)
        co_return int(exit);
    const TransferNode& node = *where->node->transferNode;
    // Without a space there is nothing to list but the spaces themselves; where->uri is not set in
    // this case.
    if (!where->hasSpace) {
        Json spaces = Json::array();
        QList<QStringList> rows;
        for (const SaveDirItemBean& space : where->spaces) {
            spaces.push_back({ { "id", space.sdId.toStdString() }, { "name", space.name.toStdString() } });
            rows.append({ space.sdId, space.name });
        }
        if (request.json)
            printJson(sink, Json { { "device", node.nodeUuid.toStdString() }, { "spaces", spaces } });
        else
            sink.out(formatTable(rows));
        co_return int(CliExit::Done);
    }
    const auto listing
        = co_await HttpHelper::getFileListing(m_runner.services().callContext, node, where->uri);
    if (!listing.result.isSuccess()) {
        sink.err(QStringLiteral("%1: %2\n").arg(request.arguments[0], listing.result.errorValue().message));
        co_return int(exitOf(listing.result.errorValue(), listing.noAnswer));
    }
    Json entries = Json::array();
    QList<QStringList> rows;
    // The JSON keeps the raw size and milliseconds, while the table is for reading: folders get
    // "-" for the size and a trailing slash.
    for (const FileItem& entry : *listing.result.data()) {
        const QString name = entry.uri.getFilename();
        entries.push_back({ { "name", name.toStdString() }, { "kind", entry.isDir ? "folder" : "file" },
            { "size", entry.fileSize }, { "modified", entry.modifyTimeMs } });
        rows.append({ entry.isDir ? QStringLiteral("folder") : QStringLiteral("file"),
            entry.isDir ? QStringLiteral("-") : QString::number(entry.fileSize), modified(entry.modifyTimeMs),
            entry.isDir ? name + QLatin1Char('/') : name });
    }
    if (request.json)
        printJson(sink,
            Json { { "device", node.nodeUuid.toStdString() }, { "uri", where->uri.uri().toStdString() },
                { "entries", entries } });
    else
        sink.out(formatTable(rows));
    co_return int(CliExit::Done);
}

QCoro::Task<int> CliFiles::get(CliRequest request, CliSink& sink)
{
    QStringList sources = request.arguments;
    QString target = request.workingFolder;
    // The last argument is the destination when it is a local folder or
    // names no device place.
    if (sources.size() > 1) {
        // With "get dev:s/a dev:s/b" both words are sources and the working folder is the target,
        // unless a local folder has that last name; with "get dev:s/a out" the target is "out"
        // below the working folder. Paths are resolved against request.workingFolder, since the
        // command may run in another process than the one it was typed in.
        const QString last = QDir(request.workingFolder).absoluteFilePath(sources.last());
        if (!sources.last().contains(QLatin1Char(':')) || QFileInfo(last).isDir()) {
            target = last;
            sources.removeLast();
        }
    }
    // Checked before any device is contacted, so a mistyped folder stops the command before a
    // transfer starts.
    if (!QFileInfo(target).isDir()) {
        sink.err(QStringLiteral("get: %1 is not a folder\n").arg(target));
        co_return int(CliExit::Usage);
    }
    CliExit worst = CliExit::Done;
    for (const QString& source : sources) {
        CliExit exit = CliExit::Done;
        const std::optional<Place> where = co_await place(source, sink, &exit);
        // A root is refused because the entry is looked up in its parent folder's listing below.
        // If place() failed, the reason is already printed and `exit` holds the code; otherwise
        // the argument itself is a usage error.
        if (!where || !where->hasSpace || where->uri.isRootDir()) {
            if (where)
                sink.err(QStringLiteral("get: %1 names no file or folder (DEVICE:SPACE/PATH)\n").arg(source));
            // The larger value wins: with the exit codes of the usage text, a device not found (3)
            // followed by a missing file (1) still ends as 3.
            worst = std::max(worst, where ? CliExit::Usage : exit);
            continue;
        }
        const TransferNode& node = *where->node->transferNode;
        // The entry as its folder lists it: a folder or a file, and its size.
        const auto listing = co_await HttpHelper::getFileListing(
            m_runner.services().callContext, node, where->uri.getParent());
        if (!listing.result.isSuccess()) {
            sink.err(QStringLiteral("%1: %2\n").arg(source, listing.result.errorValue().message));
            worst = std::max(worst, exitOf(listing.result.errorValue(), listing.noAnswer));
            continue;
        }
        std::optional<FileItem> entry;
        for (const FileItem& candidate : *listing.result.data()) {
            if (candidate.uri.getFilename() == where->uri.getFilename())
                entry = candidate;
        }
        if (!entry) {
            sink.err(QStringLiteral("%1: no such file or folder\n").arg(source));
            worst = std::max(worst, CliExit::Failed);
            continue;
        }
        NodeQuaymoverMgr& mgr = m_runner.services().transferMgrs.getTransferMgr(node);
        std::shared_ptr<QuaymoverItem> item;
        if (entry->isDir) {
            item = std::make_shared<FolderDownloadItem>(mgr, mgr.services().clock.nowMs(), *entry, target);
            mgr.addItem(item);
            mgr.mgrs().notifyListChange();
        } else {
            auto download = mgr.getDownloadItems({ *entry }, target)[0];
            download->setReplaceExisting(request.replace);
            item = download;
        }
        if (!co_await runItem(item, source, QString(), request.json, sink))
            worst = std::max(worst, CliExit::Failed);
    }
    co_return int(worst);
}

QCoro::Task<int> CliFiles::send(CliRequest request, CliSink& sink)
{
    CliExit exit = CliExit::Done;
    std::optional<Place> where = co_await place(request.to, sink, &exit);
    if (!where)
        co_return int(exit);
    // A device named alone gets the files in the root of its first space. With no spaces the uri
    // stays unset, and the validity check below ends the command.
    if (!where->hasSpace && !where->spaces.isEmpty())
        where->uri = FileUri(where->spaces[0].sdId + QStringLiteral(":/"));
    if (!where->uri.isValid()) {
        sink.err(QStringLiteral("send: %1 offers no space\n").arg(request.to));
        co_return int(CliExit::Failed);
    }
    NodeQuaymoverMgr& mgr = m_runner.services().transferMgrs.getTransferMgr(*where->node->transferNode);
    const QString folderUri = where->uri.uri();
    // Reported as the command line names places: DEVICE:SPACE/PATH.
    const QString place = DeviceLocation::parse(request.to).device + QLatin1Char(':') + where->uri.getDiskId()
        + where->uri.pathPart();
    CliExit worst = CliExit::Done;
    for (const QString& argument : request.arguments) {
        const QFileInfo local(QDir(request.workingFolder).absoluteFilePath(argument));
        if (!local.exists()) {
            sink.err(QStringLiteral("send: %1: no such file or folder\n").arg(argument));
            worst = std::max(worst, CliExit::Failed);
            continue;
        }
        // cleanPath() resolves "." and "..", so that "photos/." gives a path ending in "photos".
        const QString path = QDir::cleanPath(local.absoluteFilePath());
        std::shared_ptr<QuaymoverItem> item;
        if (local.isDir()) {
            item = std::make_shared<FolderUploadItem>(mgr, mgr.services().clock.nowMs(), path, folderUri);
        } else {
            auto upload
                = std::make_shared<FileUploadItem>(mgr, mgr.services().clock.nowMs(), path, folderUri);
            upload->setReplaceExisting(request.replace);
            item = upload;
        }
        mgr.addItem(item);
        mgr.mgrs().notifyListChange();
        if (!co_await runItem(item, argument, place, request.json, sink))
            worst = std::max(worst, CliExit::Failed);
    }
    co_return int(worst);
}

QCoro::Task<bool> CliFiles::runItem(
    std::shared_ptr<QuaymoverItem> item, QString source, QString target, bool json, CliSink& sink)
{
    // Shown from the item's own changes, a few times a second at most:
    // it reports every piece that arrives.
    QElapsedTimer shown;
    const QString name = item->getFilename().isEmpty() ? source : item->getFilename();
    // The lambda refers to this coroutine's own locals, so it has to be disconnected before the
    // coroutine ends: the item may live on in the transfer list and change again.
    const auto connection = QObject::connect(item.get(), &QuaymoverItem::changed, item.get(), [&, name] {
        // The first change passes because the timer has not been started; after that JSON gets at
        // most one line a second and the bar five updates. A change that comes when the item has
        // already stopped is left to the final report.
        if (!item->isRunning() || (shown.isValid() && shown.elapsed() < (json ? 1000 : 200)))
            return;
        shown.start();
        if (json)
            printJson(sink,
                Json { { "event", "progress" }, { "source", source.toStdString() },
                    { "done", item->current() }, { "total", item->total() } });
        else
            // A total of 1 stands for "not known yet".
            sink.progress(CliProgress { name, item->current(), item->total() > 1 ? item->total() : 0 });
    });
    // An item that is already running when it gets here is only followed, not started twice.
    if (!item->isRunning()) {
        item->prepareRetry();
        // Followed below, so that it can be stopped while it runs.
        startDetached(item->start());
    }
    // A folder goes on with its entries after start() returns.
    while (item->isRunning()) {
        // Once the sink reports that nobody reads the output any more, the transfer is cancelled.
        // The loop still waits for the item to stop rather than leaving it.
        if (sink.abandoned())
            item->cancel();
        co_await QCoro::sleepFor(std::chrono::milliseconds(200));
    }
    // Disconnected first, so that no late change can draw the bar again after progressEnd()
    // cleared it.
    QObject::disconnect(connection);
    sink.progressEnd();
    const bool arrived
        = item->state() == QuaymoverState::QS_DOWNLOADED || item->state() == QuaymoverState::QS_UPLOADED;
    // get passes an empty target: a download may take another name than the source's, so the path
    // is read from the item after the run.
    if (target.isEmpty())
        target = item->localPath();
    if (json) {
        Json line { { "event", arrived ? "done" : "failed" }, { "source", source.toStdString() },
            { "target", target.toStdString() }, { "size", item->total() } };
        if (!arrived)
            line["error"] = failureText(*item).toStdString();
        printJson(sink, line);
    } else if (arrived) {
        sink.out(QStringLiteral("%1 -> %2\n").arg(source, target));
    } else {
        sink.err(QStringLiteral("%1: %2\n").arg(source, failureText(*item)));
    }
    co_return arrived;
}
