#pragma once

#include "net/guards/RateLimiter.h"
#include "net/http/RouteGroup.h"

class FavoriteDevicesNotifier;

// The webcam session routes of both sides, the host's (preflight, create, candidates, state, commands,
// end) and the controller's (state, candidates), with their rate limits and the paired-device check of
// preflight and create. Until the session engine serves them, each answers as a route that is not built.
class SessionRoutes : public RouteGroup {
public:
    explicit SessionRoutes(const FavoriteDevicesNotifier& favorites);

    void registerRoutes(Router& router, const ServerStart& start) override;

private:
    const FavoriteDevicesNotifier& favorites_;
    RateLimiter preflight_{20};
    RateLimiter create_{8};
    // Shared by the host's and the controller's routes of the same kind.
    RateLimiter candidates_{120};
    RateLimiter state_{120};
    RateLimiter commands_{120};
};
