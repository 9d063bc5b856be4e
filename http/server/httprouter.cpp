/*
 * Keeps a list of routes and picks one by linear search, so the order of the add calls decides
 * between overlapping routes: a catch-all hides whatever is added after it. Each endpoint is moved
 * into a shared, constant object, and a match hands out that pointer without copying the endpoint.
 */
#include "http/server/httprouter.h"

void HttpRouter::addRoute(QByteArray method, QString path, HttpEndpoint endpoint)
{
    m_routes.push_back(Route { std::move(method), std::move(path), false, false,
        std::make_shared<const HttpEndpoint>(std::move(endpoint)) });
}

void HttpRouter::addPrefix(QByteArray method, QString prefix, HttpEndpoint endpoint)
{
    m_routes.push_back(Route { std::move(method), std::move(prefix), false, true,
        std::make_shared<const HttpEndpoint>(std::move(endpoint)) });
}

void HttpRouter::addGet(QString path, HttpEndpoint endpoint)
{
    addRoute("GET", std::move(path), std::move(endpoint));
}

void HttpRouter::addPost(QString path, HttpEndpoint endpoint)
{
    addRoute("POST", std::move(path), std::move(endpoint));
}

void HttpRouter::addCatchAll(HttpEndpoint endpoint)
{
    m_routes.push_back(
        Route { {}, {}, true, false, std::make_shared<const HttpEndpoint>(std::move(endpoint)) });
}

std::shared_ptr<const HttpEndpoint> HttpRouter::match(QByteArrayView method, const QString& path) const
{
    for (const Route& route : m_routes) {
        if (!route.method.isEmpty() && route.method != method)
            continue;
        // A prefix is compared as plain text, not by path segments: "/files" also takes
        // "/filesystem", while "/files/" does not.
        if (route.anyPath || (route.prefix ? path.startsWith(route.path) : route.path == path))
            return route.endpoint;
    }
    return nullptr;
}
