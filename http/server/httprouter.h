#pragma once

#include "http/server/httpendpoint.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// The route table: routes are tried in the order added; a route matches
// when its method fits and the request path equals its path exactly.
class HttpRouter
{
public:
    void addRoute(QByteArray method, QString path, HttpEndpoint endpoint);
    void addGet(QString path, HttpEndpoint endpoint);
    void addPost(QString path, HttpEndpoint endpoint);
    // Every path that starts with prefix, for that method: a family of
    // addresses such as files under a folder.
    void addPrefix(QByteArray method, QString prefix, HttpEndpoint endpoint);
    // Every method and every path: answers whatever no earlier route took.
    void addCatchAll(HttpEndpoint endpoint);

    // The first route that matches; null when none does. Shared, so that a
    // request still running keeps its route when the table goes away.
    std::shared_ptr<const HttpEndpoint> match(QByteArrayView method, const QString& path) const;
    size_t size() const { return m_routes.size(); }

private:
    struct Route
    {
        QByteArray method; // empty: any method
        QString path;
        bool anyPath;
        bool prefix;
        std::shared_ptr<const HttpEndpoint> endpoint;
    };
    std::vector<Route> m_routes;
};
