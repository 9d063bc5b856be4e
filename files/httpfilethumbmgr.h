#pragma once

#include "files/filethumbnailmgr.h"
#include "http/client/httpresult.h"
#include "peers/nodecallcontext.h"
#include "server/transfernode.h"

#include <functional>
#include <memory>

class FileNamedMgr;

// Thumbnails of one peer's images, fetched into the cache folder for a
// remote explorer. At most kMaxInFlight fetches run at once; a failed
// fetch is tried again until it succeeds or the manager is disposed.
class HttpFileThumbMgr : public FileThumbnailMgr
{
public:
    using FetchThumb
        = std::function<QCoro::Task<HttpResult<QString>>(TransferNode node, FileUri uri, QString targetPath)>;

    static constexpr int kMaxInFlight = 6;
    static constexpr int kRetryWaitMs = 200;

    // The peer's "getFileThumb" route.
    static FetchThumb fetchFrom(NodeCallContext ctx);

    HttpFileThumbMgr(TransferNode node, FileNamedMgr& namedMgr, FetchThumb fetch);
    // Calls still waiting answer none at their next turn.
    ~HttpFileThumbMgr() override;

    const TransferNode& transferNode() const { return m_state->node; }
    int inFlight() const { return m_state->inFlight; }
    bool isDisposed() const { return m_state->disposed; }

    // The cached thumbnail, or one fetched into a new cache file. None for
    // an invalid uri, when no cache file name can be made, once disposed, or
    // when stillWanted (asked before each attempt) answers false.
    QCoro::Task<std::optional<QString>> getThumbFilepath(FileUri uri, std::function<bool()> stillWanted = {});
    // Deletes the fetched files; pending calls answer none.
    void dispose();

protected:
    QString cacheKey(const FileUri& uri) const override;

private:
    // Shared with the running calls, which may outlive the manager.
    struct State
    {
        TransferNode node;
        FetchThumb fetch;
        int inFlight = 0;
        bool disposed = false;
    };

    std::shared_ptr<State> m_state;
    FileNamedMgr& m_namedMgr;
};
