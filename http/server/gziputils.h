#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace GzipUtils {
// The gzip member (RFC 1952) of data.
QByteArray compress(QByteArrayView data);
// True when an Accept-Encoding value admits gzip (a "gzip" or "*" coding
// whose q-value is not 0).
bool acceptsGzip(QByteArrayView acceptEncoding);
}
