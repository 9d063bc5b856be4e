/*
 * Turns a range header into the part of a body to send. A header it cannot read, or one with
 * several ranges, counts as no range and gives the whole body; Unsatisfiable is kept for a
 * readable range that covers no byte of the body.
 */
#include "http/server/byterange.h"

#include <QByteArray>

namespace {
std::optional<qint64> number(QByteArrayView text)
{
    // 18 digits fit in a qint64, whose largest value has 19, so the conversion cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return QByteArray(text.data(), text.size()).toLongLong();
}
}

ByteRange ByteRange::parse(QByteArrayView header, qint64 size)
{
    const QByteArray text = QByteArray(header.data(), header.size()).trimmed();
    const ByteRange whole { Kind::Whole, 0, size };
    if (!text.startsWith("bytes=") || text.contains(','))
        return whole;
    const QByteArrayView bounds = QByteArrayView(text).sliced(6).trimmed();
    const qsizetype dash = bounds.indexOf('-');
    if (dash < 0)
        return whole;
    const QByteArrayView from = bounds.first(dash).trimmed();
    const QByteArrayView to = bounds.sliced(dash + 1).trimmed();
    if (from.isEmpty()) {
        // The last n bytes.
        const std::optional<qint64> suffix = number(to);
        if (!suffix)
            return whole;
        if (*suffix == 0 || size == 0)
            return { Kind::Unsatisfiable, 0, 0 };
        // "bytes=-500" of 1000 bytes gives first 500, length 500; of 200 bytes, all 200 from 0.
        const qint64 length = qMin(*suffix, size);
        return { Kind::Part, size - length, length };
    }
    const std::optional<qint64> first = number(from);
    // An open end borrows first, so that the order check passes; the real end comes from size
    // below.
    const std::optional<qint64> last = to.isEmpty() ? first : number(to);
    if (!first || !last || *last < *first)
        return whole;
    if (*first >= size)
        return { Kind::Unsatisfiable, 0, 0 };
    // "bytes=900-2000" of 1000 bytes ends at 999: length 999 - 900 + 1 = 100.
    const qint64 end = to.isEmpty() ? size - 1 : qMin(*last, size - 1);
    return { Kind::Part, *first, end - *first + 1 };
}
