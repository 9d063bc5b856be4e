/*
 * Stands in for everything the explorer controllers talk to, so that tests can drive them without
 * a real peer or screen. Transfers pass through one scripted coroutine that a test can hold, fail
 * or cancel, while dialogs are stored as callbacks that the test calls later in the user's place.
 * The peer's other routes are answered by a local HTTP server that reads the fixture's fields on
 * each request. Controllers come back with their first listing already run, so files and peer
 * answers have to be set up before one is created.
 */
#include "tests/ui/explorer/explorerfixture.h"

#include <QDir>
#include <QTcpSocket>

#include <qcoro/qcorotimer.h>

#include <chrono>

using namespace std::chrono_literals;

QCoro::Task<bool> ScriptedTransferClient::run(QString name, CancelToken cancel, ProgressCallback onProgress)
{
    onProgress(1, 2);
    // The turn limit ends a transfer that is never released: 1000 turns of 5 ms are at least 5
    // seconds. Cancelling ends the wait on the next turn, even while hold is still set.
    for (int turn = 0; turn < 1000 && hold && !cancel.isCancelled(); ++turn)
        co_await QCoro::sleepFor(5ms);
    // Makes even a transfer that is not held suspend once, so the caller's in-progress state can
    // be seen.
    co_await QCoro::sleepFor(1ms);
    // The token is read again after the last sleep, so a cancel that arrives late still turns
    // success into failure.
    co_return !failing.contains(name) && !cancel.isCancelled();
}

namespace {
HttpResult<QString> outcome(bool ok)
{
    return ok ? HttpResult<QString> { 200, QString(), QString(), QString() }
              : HttpResult<QString> { -1, QString(), QStringLiteral("failed"), std::nullopt };
}
}

QCoro::Task<HttpResult<QString>> ScriptedTransferClient::downloadUri(
    TransferNode, FileUri uri, qint64, QString targetPath, CancelToken cancel, ProgressCallback onReceive)
{
    // Noted before the wait, so a test can see that a held download has begun.
    downloadsStarted.append(uri.getFilename());
    const bool ok = co_await run(uri.getFilename(), cancel, onReceive);
    // A failed or cancelled download writes nothing; a finished one holds its source uri as
    // content, which tells a test where the file came from.
    if (ok)
        writeFile(targetPath, uri.uri().toUtf8());
    co_return outcome(ok);
}

QCoro::Task<HttpResult<QString>> ScriptedTransferClient::uploadFileToUri(
    TransferNode, FileUri, QString filePath, QString remoteName, CancelToken cancel, ProgressCallback onSend)
{
    // The name on the peer decides: a.txt sent as b.txt is recorded as b.txt and fails only if
    // `failing` holds b.txt.
    const QString name = remoteName.isEmpty() ? QFileInfo(filePath).fileName() : remoteName;
    uploadsStarted.append(name);
    co_return outcome(co_await run(name, cancel, onSend));
}

QCoro::Task<ComExeResult<QList<FileItem>>> ScriptedTransferClient::getFileList(TransferNode, FileUri uri)
{
    co_await QCoro::sleepFor(1ms);
    // A uri without an entry is an error, while an entry with an empty list is an empty folder.
    if (!listings.contains(uri.uri()))
        co_return ComExeResult<QList<FileItem>>::error(CommonErrors::invalidParams());
    co_return ComExeResult<QList<FileItem>>::ok(listings.value(uri.uri()));
}

QCoro::Task<HttpResult<QString>> ScriptedTransferClient::newFolder(TransferNode, FileUri uri, QString name)
{
    // Recorded before the outcome is known, so a refused folder appears here too.
    foldersMade.append(uri.uri() + QLatin1Char('|') + name);
    co_return outcome(co_await run(name, CancelToken(), [](qint64, qint64) {}));
}

void RecordingHost::showTextInput(TextInput in, std::function<QString(const QString&)> confirm)
{
    input = std::move(in);
    onConfirm = std::move(confirm);
}

void RecordingHost::confirmDelete(const QString& message, std::function<void()> yes)
{
    question = message;
    onYes = std::move(yes);
}

QCoro::Task<> RecordingHost::runUnderOverlay(std::function<QCoro::Task<>()> task)
{
    // Counts overlays opened, not those still showing; it is never lowered when the task ends.
    ++overlays;
    co_await task();
}

void RecordingHost::showPasteMenu(QPoint at, std::function<void()> paste)
{
    pasteMenuAt = at;
    onPaste = std::move(paste);
}

ExplorerFixture::ExplorerFixture()
{
    peer.setHandler([this](const FakeHttpServer::Request& request, QTcpSocket& socket) {
        // Comes first, so silence wins over an entry in routeAnswers.
        if (peerSilent) {
            socket.abort();
            return;
        }
        // The key keeps its slash: a path ending in "/x/renameFile" gives "/renameFile".
        const QByteArray route = request.path.mid(request.path.lastIndexOf('/'));
        if (routeAnswers.contains(route)) {
            const auto& [status, answer] = routeAnswers[route];
            socket.write(FakeHttpServer::response(status, status == 200 ? "OK" : "Not Found", answer));
            socket.disconnectFromHost();
            return;
        }
        nlohmann::ordered_json body { { "code", 200 }, { "message", "" }, { "data", nullptr } };
        if (request.path.endsWith("/getFileList")) {
            // Replaces the null, so an empty peerList is sent as [] and not as null.
            body["data"] = nlohmann::ordered_json::array();
            for (const FileItem& item : peerList)
                body["data"].push_back(item.toJson());
        }
        socket.write(FakeHttpServer::response(200, "OK", QByteArray::fromStdString(body.dump())));
        socket.disconnectFromHost();
    });
}

ExplorerServices ExplorerFixture::services()
{
    return ExplorerServices { env.fileMgr, env.saveDirMgr, localThumbMgr, namedMgr, transferMgrs, env.paths,
        NodeCallContext { clients, pwdMgr, env.clock }, clipboard, launcher };
}

TransferNode ExplorerFixture::peerNode() const
{
    TransferNode node;
    node.nodeUuid = QStringLiteral("peer");
    node.nodeAddress = peer.url();
    return node;
}

std::unique_ptr<DesktopLocalFileExploreController> ExplorerFixture::local(QString uri)
{
    auto controller = std::make_unique<DesktopLocalFileExploreController>(
        services(), FileUri(uri.isEmpty() ? sd + QLatin1Char(':') : uri));
    // Set before the first listing, so that whatever the listing asks of the screen reaches the
    // recorder.
    controller->setViewHost(&host);
    runTask(controller->refreshList());
    return controller;
}

std::unique_ptr<DesktopFileExploreController> ExplorerFixture::remote(QString uri)
{
    auto controller = std::make_unique<DesktopFileExploreController>(services(), peerNode(), FileUri(uri));
    controller->setViewHost(&host);
    runTask(controller->refreshList());
    return controller;
}

void ExplorerFixture::write(const QStringList& names)
{
    for (const QString& name : names) {
        if (name.endsWith(QLatin1Char('/')))
            QDir().mkpath(spaceFolder + QLatin1Char('/') + name);
        else
            writeFile(spaceFolder + QLatin1Char('/') + name, name.toUtf8());
    }
}

QStringList ExplorerFixture::namesIn(const QString& folder) const
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Sorts again by character code, since QDir's default order ignores case; expected lists
    // therefore put capitals first.
    names.sort();
    return names;
}

int ExplorerFixture::peerCalls(const QByteArray& route) const
{
    return int(std::count_if(peer.requests.cbegin(), peer.requests.cend(),
        [&](const FakeHttpServer::Request& request) { return request.path.endsWith(route); }));
}

QStringList namesOf(const QList<FileItem>& items)
{
    QStringList names;
    for (const FileItem& item : items)
        names.append(item.uri.getFilename());
    return names;
}
