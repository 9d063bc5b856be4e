#pragma once

#include "http/server/httpendpoint.h"
#include "http/server/httprouter.h"

#include <QString>

// One route of the node: a path served for GET or for POST.
class RouterNode
{
public:
    RouterNode(QString path, HttpEndpoint endpoint, bool isGet);
    static RouterNode get(const char* path, HttpEndpoint endpoint);
    static RouterNode post(const char* path, HttpEndpoint endpoint);

    const QString& path() const { return m_path; }
    bool isGet() const { return m_isGet; }
    void mount(HttpRouter& router) const;

private:
    QString m_path;
    HttpEndpoint m_endpoint;
    bool m_isGet;
};
