/*
 * Makes a thumbnail of a local image on the first request and answers later ones from the cache.
 * getThumbFilepath() does the cheap checks first, then opens the source and hands the open file to
 * makeThumbnail() on a worker thread, which the coroutine awaits without blocking its own. The
 * path is stored under the cache key only after the picture was written, so an image that failed
 * is tried again at the next request.
 */
#include "files/localfilethumbmgr.h"

#include "core/logutils.h"
#include "files/filemgr.h"
#include "files/filenamedmgr.h"
#include "files/matrixutilsex.h"
#include "files/picexutils.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {
// What the worker hands back. An empty error means the thumbnail was written; times is filled only
// when the run got as far as writing.
struct Made
{
    QString error;
    PicExUtils::SaveTimes times;
};

// Header, target size, scaled decode, PNG: all blocking, all on one worker.
// The source is the file opened beneath its space, read through that handle.
Made makeThumbnail(FsFile source, const QString& sourcePath, const QString& target)
{
    Made made;
    QFile file;
    if (!file.open(source.fd(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        made.error = sourcePath + QStringLiteral(": ") + file.errorString();
        return made;
    }
    // AutoCloseHandle made the QFile the owner of the descriptor. Without this release, source
    // would close it a second time.
    source.release();
    const QSize size = PicExUtils::getPicSizeSync(file, &made.error);
    if (!made.error.isEmpty())
        made.error = sourcePath + QStringLiteral(": ") + made.error;
    // A 4000 × 3000 picture gives 80 × 60 here. A size that could not be read (-1 × -1 in an empty
    // QSize) gives an invalid rect and ends below, with the error already set kept.
    const QRect rect = MatrixUtilsEx::centerRect(size.width(), size.height());
    if (!rect.isValid()) {
        if (made.error.isEmpty())
            made.error = sourcePath + QStringLiteral(": no size");
        return made;
    }
    // Height comes before width in this call.
    const QImage picture = PicExUtils::loadImage(file, rect.height(), rect.width());
    if (picture.isNull()) {
        made.error = sourcePath + QStringLiteral(": cannot decode");
        return made;
    }
    made.times = PicExUtils::saveImgToFileSync(picture, target);
    if (!made.times.saved)
        made.error = target + QStringLiteral(": cannot write");
    return made;
}
}

LocalFileThumbMgr::LocalFileThumbMgr(FileMgr& fileMgr, FileNamedMgr& namedMgr)
    : m_fileMgr(fileMgr)
    , m_namedMgr(namedMgr)
{
}

QString LocalFileThumbMgr::cacheKey(const FileUri& uri) const
{
    return QStringLiteral("local_") + uri.uri();
}

QCoro::Task<ComExeResult<std::optional<QString>>> LocalFileThumbMgr::getThumbFilepath(FileUri uri)
{
    using Result = ComExeResult<std::optional<QString>>;
    if (!uri.isValid())
        co_return Result::ok(std::nullopt);
    const QString key = cacheKey(uri);
    if (std::optional<QString> cached = cachedPath(key))
        co_return Result::ok(std::move(cached));
    const std::optional<QString> source = m_fileMgr.toFilepath(uri);
    if (!source)
        co_return Result::error(CommonErrors::invalidParams());
    // Asked after the path was resolved, so a uri that does not resolve is an error even when its
    // name is not an image's.
    if (!needGetFileThumbFile(uri))
        co_return Result::ok(std::nullopt);
    const std::optional<QString> target = m_namedMgr.genCacheJpgFilepath();
    if (!target)
        co_return Result::error(CommonErrors::invalidParams());
    qint64 size = 0;
    // A pipe or a device named like an image would block the reader: only a
    // regular file is opened, and without waiting.
    std::optional<FsFile> file = m_fileMgr.openRegularFile(uri, &size);
    if (!file) {
        LogUtils::e(*source + QStringLiteral(": not a file"));
        co_return Result::error(CommonErrors::invalidParams());
    }
    // The lambda's call operator is const, so a file captured by value could not be moved out of
    // it; through the shared pointer it can.
    auto job = [file = std::make_shared<FsFile>(std::move(*file)), source = *source, target = *target] {
        return makeThumbnail(std::move(*file), source, target);
    };
    QFuture<Made> future = QtConcurrent::run(std::move(job));
    const Made made = co_await future;
    if (made.times.size.isValid())
        PicExUtils::printSaveTimes(made.times);
    if (!made.error.isEmpty()) {
        LogUtils::e(made.error);
        co_return Result::error(CommonErrors::invalidParams());
    }
    store(key, *target);
    co_return Result::ok(*target);
}
