/*
 * Registers one endpoint under its path, for GET or POST as fixed at construction. Mounting leaves
 * the stored endpoint in place, so the same object can be mounted on another router.
 */
#include "server/routernode.h"

RouterNode::RouterNode(QString path, HttpEndpoint endpoint, bool isGet)
    : m_path(std::move(path))
    , m_endpoint(std::move(endpoint))
    , m_isGet(isGet)
{
}

void RouterNode::mount(HttpRouter& router) const
{
    if (m_isGet)
        router.addGet(m_path, m_endpoint);
    else
        router.addPost(m_path, m_endpoint);
}

RouterNode RouterNode::get(const char* path, HttpEndpoint endpoint)
{
    return RouterNode(QString::fromLatin1(path), std::move(endpoint), true);
}

RouterNode RouterNode::post(const char* path, HttpEndpoint endpoint)
{
    return RouterNode(QString::fromLatin1(path), std::move(endpoint), false);
}
