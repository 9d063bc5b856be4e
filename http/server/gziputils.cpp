/*
 * Compresses bodies into gzip and decides from an Accept-Encoding value whether a client takes it.
 * Each thread has its own compressor, which also remembers a small body and its result, so no lock
 * is needed and a repeated body costs one comparison. An empty result means that compression
 * failed, since even an empty body gives a gzip header and trailer.
 */
#include "http/server/gziputils.h"

#include <QList>

#include <zlib.h>

namespace GzipUtils {

namespace {
    // Answers that repeat (every peer's sync gets the same node list until
    // it changes) are compressed once; larger bodies are not kept.
    constexpr qsizetype kRememberedInput = 64 * 1024;

    // One compressor per thread, reset between bodies: setting one up
    // allocates ~270 KiB, which cost more than compressing a small answer.
    struct Deflater
    {
        z_stream stream {};
        bool ready = false;
        QByteArray lastInput;
        QByteArray lastOutput;

        Deflater()
        {
            // 15 window bits + 16 selects the gzip wrapper.
            ready = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY)
                == Z_OK;
        }
        ~Deflater()
        {
            if (ready)
                deflateEnd(&stream);
        }
        // zlib's internal state points back at the z_stream it was set up with, so a copy could
        // not be used.
        Deflater(const Deflater&) = delete;
        Deflater& operator=(const Deflater&) = delete;

        QByteArray compress(QByteArrayView data)
        {
            if (!ready || deflateReset(&stream) != Z_OK)
                return {};
            QByteArray out;
            // deflateBound() gives room for the worst case, so that one deflate() call with
            // Z_FINISH can take the whole body.
            out.resize(qsizetype(deflateBound(&stream, uLong(data.size()))));
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
            stream.avail_in = uInt(data.size());
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            const int rc = deflate(&stream, Z_FINISH);
            out.resize(qsizetype(stream.total_out));
            return rc == Z_STREAM_END ? out : QByteArray();
        }
    };
}

QByteArray compress(QByteArrayView data)
{
    thread_local Deflater deflater;
    // The first test keeps a fresh compressor, whose remembered input is empty, from answering an
    // empty body with an empty output.
    if (!deflater.lastOutput.isEmpty() && data == deflater.lastInput)
        return deflater.lastOutput;
    QByteArray out = deflater.compress(data);
    // A larger body leaves the remembered pair as it was.
    if (data.size() <= kRememberedInput && !out.isEmpty()) {
        deflater.lastInput = data.toByteArray();
        deflater.lastOutput = out;
    }
    return out;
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
                // A q-value that is not a number counts as a refusal.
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
    // A named gzip outweighs the wildcard wherever it stands: "gzip;q=0, *" gives false, "*;q=0.5"
    // gives true.
    return gzipNamed ? gzip : wildcard;
}
}
