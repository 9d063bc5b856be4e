#pragma once

#include "files/fileuri.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Where the tile model gets thumbnails from: this device's or a peer's.
class ThumbSource
{
public:
    virtual ~ThumbSource() = default;
    // The thumbnail already made, without waiting.
    virtual std::optional<QString> cachedThumb(const FileUri& uri) = 0;
    // Made or fetched; none when there is none to show. stillWanted is asked
    // before each attempt: a tile scrolled away gives up its turn.
    virtual QCoro::Task<std::optional<QString>> fetchThumb(FileUri uri, std::function<bool()> stillWanted)
        = 0;
};
