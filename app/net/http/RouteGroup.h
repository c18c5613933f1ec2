#pragma once

#include "net/http/Router.h"
#include "net/http/ServerStart.h"

// A set of routes one subsystem serves. Created once per server notifier, so its rate limiters
// survive restarts of the server; registers its routes anew at every start.
class RouteGroup {
public:
    virtual ~RouteGroup() = default;
    virtual void registerRoutes(Router& router, const ServerStart& start) = 0;
};

// The answer of a route whose handler is not part of this build: never a success.
HttpResponse notBuiltResponse();
// A handler that gives that answer.
QCoro::Task<HttpResponse> notBuiltRoute(HttpRequest& request);
