/*
 * Loads the page's files into a table keyed by request path and answers requests from that table
 * alone. The constructor prepares both body forms, the type and the ETag, so answer() only looks
 * up and chooses. The table does not change afterwards.
 */
#include "web/webpage.h"

#include "http/server/gziputils.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {
QByteArray contentTypeOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix == u"html")
        return "text/html; charset=utf-8";
    if (suffix == u"css")
        return "text/css; charset=utf-8";
    if (suffix == u"js")
        return "text/javascript; charset=utf-8";
    if (suffix == u"svg")
        return "image/svg+xml";
    if (suffix == u"json")
        return "application/json";
    // Together with the nosniff header, a script or style sheet with an unlisted suffix would not
    // be run or applied by browsers.
    return "application/octet-stream";
}
}

WebPage::WebPage(QString resourceRoot)
{
    QDirIterator files(resourceRoot, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString resource = files.next();
        QFile file(resource);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        File entry;
        entry.body = file.readAll();
        entry.gzipBody = GzipUtils::compress(entry.body);
        entry.contentType = contentTypeOf(resource);
        // The quotes are part of the stored value, so it can be compared with the request header
        // as it stands.
        entry.etag
            = '"' + QCryptographicHash::hash(entry.body, QCryptographicHash::Sha256).toHex().left(20) + '"';
        // With the root ":/web", ":/web/js/app.js" loses its first 6 characters and becomes
        // "/web/js/app.js".
        QString path = QString::fromLatin1(kPrefix) + resource.mid(resourceRoot.size() + 1);
        // "/web/index.html" is stored as "/web/" only, so asking for the long form gives 404. The
        // 1 taken off is the literal's closing zero byte.
        if (path.endsWith(u"/index.html"))
            path.chop(int(sizeof("index.html") - 1));
        m_files.insert(path, std::move(entry));
    }
}

HttpResponse WebPage::answer(const HttpRequest& request) const
{
    const auto it = m_files.constFind(request.path);
    if (it == m_files.constEnd()) {
        HttpResponse missing = HttpResponse::text(404, "Not Found");
        secure(missing);
        return missing;
    }
    HttpResponse response;
    // Compares the whole header text; a list of tags or a weak tag does not match and gets the
    // full body.
    if (request.header("if-none-match") == it->etag) {
        response = HttpResponse(304, {}, {});
    } else if (GzipUtils::acceptsGzip(request.header("accept-encoding")) && !it->gzipBody.isEmpty()) {
        response = HttpResponse(200, it->gzipBody, it->contentType);
        response.setHeader("content-encoding", "gzip");
    } else {
        response = HttpResponse(200, it->body, it->contentType);
    }
    // The same path has a plain and a compressed body, so a cache must keep them apart by this
    // request header.
    response.setHeader("vary", "Accept-Encoding");
    response.setHeader("etag", it->etag);
    // The browser may keep its copy but must ask again before using it, which is what makes the
    // 304 above possible.
    response.setHeader("cache-control", "no-cache");
    secure(response);
    return response;
}

void WebPage::secure(HttpResponse& response)
{
    // Thumbnails are fetched with the token and shown from blob: addresses.
    response.setHeader("content-security-policy",
        "default-src 'self'; img-src 'self' blob:; object-src 'none'; base-uri 'none'; form-action 'none'; "
        "frame-ancestors 'none'");
    response.setHeader("x-content-type-options", "nosniff");
    response.setHeader("referrer-policy", "no-referrer");
    response.setHeader("x-frame-options", "DENY");
}
