#pragma once

#include "files/filethumbnailmgr.h"
#include "core/comexeresult.h"

class FileMgr;
class FileNamedMgr;

// Thumbnails of this node's image files, made once per run into the cache
// folder (PNG content, ".jpg" name). One instance per process; the
// "getFileThumb" route serves peers from it.
class LocalFileThumbMgr : public FileThumbnailMgr
{
public:
    LocalFileThumbMgr(FileMgr& fileMgr, FileNamedMgr& namedMgr);

    // The thumbnail file of an image uri, made when missing. Success without
    // a path: invalid uri or not an image by name. Failure (invalidParams):
    // the uri does not resolve, or the image cannot be read or decoded.
    QCoro::Task<ComExeResult<std::optional<QString>>> getThumbFilepath(FileUri uri);

protected:
    QString cacheKey(const FileUri& uri) const override;

private:
    FileMgr& m_fileMgr;
    FileNamedMgr& m_namedMgr;
};
