#pragma once

#include "net/guards/RateLimiter.h"
#include "net/http/RouteGroup.h"

#include <functional>

// The pairing route: POST pair, behind its rate limit, answered by the host's side of pairing.
class PairRoutes : public RouteGroup {
public:
    using Handler = std::function<QCoro::Task<HttpResponse>(HttpRequest&)>;

    explicit PairRoutes(Handler pair);

    void registerRoutes(Router& router, const ServerStart& start) override;

private:
    Handler pair_;
    RateLimiter limiter_{10};
};
