#pragma once

#include "net/guards/RateLimiter.h"
#include "net/http/RouteGroup.h"

// The controller's artifact routes (prepare, media and poster uploads, status, cancel) with their rate
// limits. Until the transfer layer serves them, each answers as a route that is not built.
class ArtifactRoutes : public RouteGroup {
public:
    void registerRoutes(Router& router, const ServerStart& start) override;

private:
    RateLimiter prepare_{30};
    RateLimiter media_{12};
    RateLimiter poster_{30};
    RateLimiter status_{120};
    RateLimiter cancel_{30};
};
