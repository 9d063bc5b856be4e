#include "files/httpfilethumbmgr.h"

#include "core/errorreporter.h"
#include "files/filehttphelper.h"
#include "files/filenamedmgr.h"

#include <QFile>
#include <QImageReader>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace {
struct InFlight
{
    int& count;
    explicit InFlight(int& counter)
        : count(++counter)
    {
    }
    ~InFlight() { --count; }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
};

bool isImageFile(const QString& path)
{
    QImageReader reader(path);
    return reader.canRead();
}
}

HttpFileThumbMgr::FetchThumb HttpFileThumbMgr::fetchFrom(NodeCallContext ctx)
{
    return [ctx](TransferNode node, FileUri uri, QString targetPath) {
        return HttpHelper::downloadUriThumb(ctx, std::move(node), std::move(uri), std::move(targetPath));
    };
}

HttpFileThumbMgr::HttpFileThumbMgr(TransferNode node, FileNamedMgr& namedMgr, FetchThumb fetch)
    : m_state(std::make_shared<State>(State { std::move(node), std::move(fetch) }))
    , m_namedMgr(namedMgr)
{
}

HttpFileThumbMgr::~HttpFileThumbMgr()
{
    m_state->disposed = true;
}

QString HttpFileThumbMgr::cacheKey(const FileUri& uri) const
{
    return m_state->node.nodeAddress + QLatin1Char('_') + uri.uri();
}

void HttpFileThumbMgr::dispose()
{
    startDetached(clearCacheFiles());
    m_state->disposed = true;
}

QCoro::Task<std::optional<QString>> HttpFileThumbMgr::getThumbFilepath(
    FileUri uri, std::function<bool()> stillWanted)
{
    if (!uri.isValid())
        co_return std::nullopt;
    const QString key = cacheKey(uri);
    if (std::optional<QString> cached = cachedPath(key))
        co_return cached;
    const std::optional<QString> target = m_namedMgr.genCacheJpgFilepath();
    if (!target)
        co_return std::nullopt;
    // After every wait the manager may be gone: only the state is read until
    // it says the manager is still there.
    const std::shared_ptr<State> state = m_state;
    const std::chrono::milliseconds wait(kRetryWaitMs);
    while (!state->disposed) {
        if (stillWanted && !stillWanted())
            break;
        if (state->inFlight >= kMaxInFlight) {
            co_await QCoro::sleepFor(wait);
            continue;
        }
        HttpResult<QString> result;
        {
            const InFlight counted(state->inFlight);
            QCoro::Task<HttpResult<QString>> fetch = state->fetch(state->node, uri, *target);
            result = co_await std::move(fetch);
        }
        // A peer that cannot make the thumbnail still answers 200, with its
        // error envelope as the body: that is no picture to keep.
        if (result.isSuccessful() && !isImageFile(*target)) {
            QFile::remove(*target);
            result.code = -1;
        }
        if (result.isSuccessful()) {
            if (state->disposed) {
                // Arrived after the cache was cleared: nobody would delete it.
                QFile::remove(*target);
                break;
            }
            store(key, *target);
            co_return *target;
        }
        // An unreachable peer would otherwise be asked again at once, over
        // and over.
        co_await QCoro::sleepFor(wait);
    }
    co_return std::nullopt;
}
