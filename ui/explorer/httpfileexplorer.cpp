/*
 * Shows and changes a peer's folder by sending each operation to the peer over HTTP and turning
 * the answer into the result type explorers share. Fetching files for local use is different:
 * reqFiles starts a loop in the background and returns at once, and the caller polls progress and
 * then collects the paths. The loop and the explorer share one Fetch object, whose flag stops the
 * loop. Thumbnails go through a manager that is created when first needed.
 */
#include "ui/explorer/httpfileexplorer.h"

#include "core/apppathmgr.h"
#include "core/errorreporter.h"
#include "files/filedownloaditem.h"
#include "files/filehttphelper.h"
#include "files/httpfilethumbmgr.h"
#include "files/nodequaymovermgrs.h"
#include "files/nodequaymovermgr.h"

HttpFileExplorer::HttpFileExplorer(const ExplorerServices& services, TransferNode node, FileUri currentDir)
    : FileExplorer(std::move(currentDir))
    , m_services(services)
    , m_node(std::move(node))
{
}

HttpFileExplorer::~HttpFileExplorer() = default;

QCoro::Task<ComExeResult<QString>> HttpFileExplorer::reqFileList()
{
    // Taken before the wait, so that tickets follow the order in which listings were started, not
    // the order in which they end.
    const quint64 ticket = beginListing();
    const HttpHelper::FileListing listing
        = co_await HttpHelper::getFileListing(m_services.callContext, m_node, currentDir());
    // Stored before the early return, so that a failed listing is recorded too.
    m_listingUnanswered = listing.noAnswer;
    if (!listing.result.isSuccess())
        co_return ComExeResult<QString>::from(listing.result);
    // A success without data counts as an empty folder.
    applyListing(ticket, listing.result.data().value_or(QList<FileItem>()));
    co_return ComExeResult<QString>::ok(QString());
}

namespace {
// Only success or the error is passed on; the text of a successful answer is dropped.
ComExeResult<QString> fromHttp(const HttpResult<QString>& result)
{
    if (result.isSuccessful())
        return ComExeResult<QString>::ok(QString());
    return ComExeResult<QString>::error(result.toCommonError());
}
}

QCoro::Task<ComExeResult<QString>> HttpFileExplorer::newFolder(QString name)
{
    co_return fromHttp(
        co_await HttpHelper::newFolder(m_services.callContext, m_node, currentDir(), std::move(name)));
}

QCoro::Task<ComExeResult<QString>> HttpFileExplorer::rename(FileItem item, QString name)
{
    if (item.isDir) {
        co_return fromHttp(
            co_await HttpHelper::renameFolder(m_services.callContext, m_node, item.uri, std::move(name)));
    }
    const HttpResult<QString> result
        = co_await HttpHelper::renameFile(m_services.callContext, m_node, item.uri, std::move(name));
    // For files a 404 is read as a peer whose version lacks the route, and gets a message saying
    // so. Folder renames pass their error on unchanged.
    if (result.code == 404)
        co_return ComExeResult<QString>::error(CommonError::make(404, tr("对方版本不支持重命名文件")));
    co_return fromHttp(result);
}

QCoro::Task<ComExeResult<QString>> HttpFileExplorer::deleteFile(FileItem item)
{
    co_return fromHttp(co_await HttpHelper::deleteFileUri(m_services.callContext, m_node, item.uri));
}

QCoro::Task<ComExeResult<QString>> HttpFileExplorer::addFiles(QStringList paths)
{
    for (const QString& path : paths)
        co_await HttpHelper::uploadFileToUri(m_services.callContext, m_node, currentDir(), path);
    co_return ComExeResult<QString>::ok(QString());
}

void HttpFileExplorer::reqFiles(QList<FileItem> items)
{
    // The earlier loop stops before its next item; the item it is downloading now is left to
    // finish. A new Fetch follows instead of a cleared flag, which would set the old loop going
    // again.
    if (m_fetch)
        m_fetch->cancelled = true;
    m_fetch = std::make_shared<Fetch>();
    m_fetch->items = getTransferMgr().getDownloadItems(std::move(items), m_services.paths.getAppCachePath());
    // Runs on its own; the dialog polls the items.
    startDetached(downloadInTurn(m_fetch));
}

// Static and given only the Fetch, so the loop does not touch the explorer and may outlive it. The
// flag is read before each item, hence a cancel takes effect between items.
QCoro::Task<> HttpFileExplorer::downloadInTurn(std::shared_ptr<Fetch> fetch)
{
    for (const std::shared_ptr<FileDownloadItem>& item : fetch->items) {
        if (fetch->cancelled)
            break;
        co_await item->start();
    }
}

QStringList HttpFileExplorer::getReqFilesResult() const
{
    QStringList paths;
    if (!m_fetch)
        return paths;
    for (const auto& item : m_fetch->items) {
        // Items that failed, were cancelled or are still waiting are left out, so the list may be
        // shorter than what was asked for.
        if (item->state() == QuaymoverState::QS_DOWNLOADED)
            paths.append(item->localPath());
    }
    return paths;
}

// Reports the first item not yet in a final state. With three items, the first ended and the
// second at 40 percent, current is 2, total 3 and percent 40: the percentage is that item's, not
// the whole fetch's.
CurReqFilesProgressInfo HttpFileExplorer::getCurReqFilesInfo() const
{
    CurReqFilesProgressInfo info;
    if (!m_fetch) {
        // With no fetch there is nothing to wait for, so a caller that polls can stop.
        info.done = true;
        return info;
    }
    info.total = int(m_fetch->items.size());
    for (int i = 0; i < info.total; ++i) {
        const auto& item = m_fetch->items[i];
        if (!isFinalState(item->state())) {
            info.current = i + 1;
            info.percent = item->progressPercent();
            return info;
        }
    }
    info.current = info.total;
    info.percent = 100;
    info.done = true;
    return info;
}

void HttpFileExplorer::cancelReqFiles()
{
    if (!m_fetch)
        return;
    // Set before the items are cancelled: ending the running one may resume downloadInTurn, which
    // would otherwise start the next.
    m_fetch->cancelled = true;
    for (const auto& item : m_fetch->items)
        item->cancel();
}

NodeQuaymoverMgr& HttpFileExplorer::getTransferMgr()
{
    return m_services.transferMgrs.getTransferMgr(m_node);
}

void HttpFileExplorer::dispose()
{
    // Checks the member itself, since httpFileThumbMgr() would create a manager just to dispose of
    // it.
    if (m_thumbMgr)
        m_thumbMgr->dispose();
}

HttpFileThumbMgr& HttpFileExplorer::httpFileThumbMgr()
{
    if (!m_thumbMgr) {
        m_thumbMgr = std::make_unique<HttpFileThumbMgr>(
            m_node, m_services.namedMgr, HttpFileThumbMgr::fetchFrom(m_services.callContext));
    }
    return *m_thumbMgr;
}

std::optional<QString> HttpFileExplorer::cachedThumb(const FileUri& uri)
{
    return httpFileThumbMgr().getThumbFilepathCache(uri);
}

// Runs on a manager the explorer owns, so the caller must keep the explorer alive through the
// wait, as FileItemListModel::fetchThumb does with its shared pointer.
QCoro::Task<std::optional<QString>> HttpFileExplorer::fetchThumb(
    FileUri uri, std::function<bool()> stillWanted)
{
    co_return co_await httpFileThumbMgr().getThumbFilepath(std::move(uri), std::move(stillWanted));
}
