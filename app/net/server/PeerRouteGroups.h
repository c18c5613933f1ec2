#pragma once

#include "net/guards/RateLimiter.h"
#include "net/http/RouteGroup.h"

class FavoriteDevicesNotifier;

// The webcam session and artifact routes with their rate limits and the paired-device check, for
// as long as the session engine and the transfer layer do not serve them: each answers as a route
// that is not built.
class PeerRouteGroups : public RouteGroup {
public:
    explicit PeerRouteGroups(const FavoriteDevicesNotifier& favorites);

    void registerRoutes(Router& router, const ServerStart& start) override;

private:
    void limited(Router& router, const QByteArray& method, const char* path, RateLimiter* limiter,
                 bool pairedDevice = false);

    const FavoriteDevicesNotifier& favorites_;
    RateLimiter preflight_{20};
    RateLimiter create_{8};
    RateLimiter candidates_{120};
    RateLimiter state_{120};
    RateLimiter commands_{120};
    RateLimiter prepare_{30};
    RateLimiter media_{12};
    RateLimiter poster_{30};
    RateLimiter status_{120};
    RateLimiter cancel_{30};
};
