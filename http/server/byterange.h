#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// One range of a "range: bytes=…" request header against a body of a known
// size. Only a single range is served; a list of ranges is answered whole,
// which the standard allows and no download manager minds.
struct ByteRange
{
    enum class Kind { Whole, Part, Unsatisfiable };

    Kind kind = Kind::Whole;
    qint64 first = 0;
    qint64 length = 0;

    static ByteRange parse(QByteArrayView header, qint64 size);
};
