#pragma once

#include "http/server/httprouter.h"

#include <functional>
#include <type_traits>
#include <utility>

// One entry of the own node's route table: a route, a group of routes, or
// anything else that can mount itself on a router (a new family of routes
// needs no change here). The start-up code hands the node an ordered list.
class RouteMount
{
public:
    template <typename Routes>
    requires(!std::is_same_v<std::decay_t<Routes>, RouteMount>) RouteMount(Routes routes)
        : m_mount([routes = std::move(routes)](HttpRouter& router) { routes.mount(router); })
    {
    }

    void mount(HttpRouter& router) const { m_mount(router); }

private:
    std::function<void(HttpRouter&)> m_mount;
};
