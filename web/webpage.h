#pragma once

#include "http/server/httprequest.h"
#include "http/server/httpresponse.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// The browser page's files, compiled into the program's resources under
// ":/web/" and served as they are (no build step). Each answer carries an
// ETag of its content: the page is small, so a browser asks again on every
// visit and gets 304 without a body while nothing changed.
class WebPage
{
public:
    // Reads every file under the resource folder once.
    explicit WebPage(QString resourceRoot = QStringLiteral(":/web"));

    // The file for a path under "/web/" ("/web/" itself is the page).
    HttpResponse answer(const HttpRequest& request) const;

    // The headers every answer under "/web/" carries: what the page may load
    // and run, and that no other site may frame it or learn its address.
    static void secure(HttpResponse& response);
    static constexpr const char* kPrefix = "/web/";

private:
    struct File
    {
        QByteArray body;
        // Compressed once at start; most browsers take it.
        QByteArray gzipBody;
        QByteArray contentType;
        QByteArray etag;
    };
    QHash<QString, File> m_files;
};
