#include "http/server/gziputils.h"

#include <QList>

#include <zlib.h>

namespace GzipUtils {

QByteArray compress(QByteArrayView data)
{
    z_stream stream {};
    // 15 window bits + 16 selects the gzip wrapper.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    out.resize(qsizetype(deflateBound(&stream, uLong(data.size()))));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return rc == Z_STREAM_END ? out : QByteArray();
}

bool acceptsGzip(QByteArrayView acceptEncoding)
{
    bool gzip = false;
    bool wildcard = false;
    bool gzipNamed = false;
    for (const QByteArray& item : acceptEncoding.toByteArray().split(',')) {
        const qsizetype semicolon = item.indexOf(';');
        const QByteArray coding = item.left(semicolon < 0 ? item.size() : semicolon).trimmed().toLower();
        bool allowed = true;
        if (semicolon >= 0) {
            QByteArray params = item.mid(semicolon + 1).toLower();
            params.replace(' ', "");
            if (params.startsWith("q=")) {
                bool ok = false;
                const double q = params.mid(2).toDouble(&ok);
                allowed = ok && q > 0;
            }
        }
        if (coding == "gzip" || coding == "x-gzip") {
            gzipNamed = true;
            gzip = allowed;
        } else if (coding == "*") {
            wildcard = allowed;
        }
    }
    return gzipNamed ? gzip : wildcard;
}
}
