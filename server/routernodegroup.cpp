/*
 * Collects named handlers in two lists, one for GET and one for POST, and registers them under the
 * group's path. Since the lists are separate, one name can serve both methods.
 */
#include "server/routernodegroup.h"

RouterNodeGroup::RouterNodeGroup(QString groupName)
    : m_groupName(std::move(groupName))
{
}

void RouterNodeGroup::addGet(QString name, HttpEndpoint endpoint)
{
    put(m_getRoutes, std::move(name), std::move(endpoint));
}

void RouterNodeGroup::addPost(QString name, HttpEndpoint endpoint)
{
    put(m_postRoutes, std::move(name), std::move(endpoint));
}

void RouterNodeGroup::put(Routes& routes, QString name, HttpEndpoint endpoint)
{
    // A linear search over a vector, because the order of adding is the order of mounting and must
    // survive a replacement.
    for (auto& route : routes) {
        if (route.first == name) {
            route.second = std::move(endpoint);
            return;
        }
    }
    routes.emplace_back(std::move(name), std::move(endpoint));
}

QString RouterNodeGroup::routePath(const QString& name) const
{
    // Group "filemgr" and name "getFileList" give "/filemgr/getFileList".
    return QLatin1Char('/') + m_groupName + QLatin1Char('/') + name;
}

void RouterNodeGroup::mount(HttpRouter& router) const
{
    for (const auto& [name, endpoint] : m_getRoutes)
        router.addGet(routePath(name), endpoint);
    for (const auto& [name, endpoint] : m_postRoutes)
        router.addPost(routePath(name), endpoint);
}
