#pragma once

#include "net/http/RouteGroup.h"

#include <functional>

// The show route: a second start of the program asks the running instance to show its window.
class ShowRoutes : public RouteGroup {
public:
    using Handler = std::function<QCoro::Task<HttpResponse>(HttpRequest&)>;

    explicit ShowRoutes(Handler show);

    void registerRoutes(Router& router, const ServerStart& start) override;

private:
    Handler show_;
};
