#pragma once

#include "http/server/httpendpoint.h"
#include "http/server/httprouter.h"

#include <QString>

#include <utility>
#include <vector>

// Routes under one path segment, mounted as "/" + group + "/" + name: the
// GET routes first, then the POST routes, each in the order added.
class RouterNodeGroup
{
public:
    explicit RouterNodeGroup(QString groupName);

    const QString& groupName() const { return m_groupName; }
    // A name added again replaces its handler and keeps its place.
    void addGet(QString name, HttpEndpoint endpoint);
    void addPost(QString name, HttpEndpoint endpoint);
    void mount(HttpRouter& router) const;

private:
    using Routes = std::vector<std::pair<QString, HttpEndpoint>>;
    static void put(Routes& routes, QString name, HttpEndpoint endpoint);
    QString routePath(const QString& name) const;

    QString m_groupName;
    Routes m_getRoutes;
    Routes m_postRoutes;
};
