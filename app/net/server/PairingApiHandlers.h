#pragma once

#include "net/guards/RateLimiter.h"
#include "net/server/RouteGroup.h"

#include <functional>

// Discovery and pairing routes: info, hello, pair and show.
class PairingApiHandlers : public RouteGroup {
public:
    struct Options {
        QString deviceModel;
        // Whether the nearby-device list currently answers discovery (true when it is not there).
        std::function<bool()> discoverable = [] { return true; };
    };

    explicit PairingApiHandlers(Options options);

    void registerRoutes(Router& router, const ServerStart& start) override;

    RateLimiter& infoLimiter() { return info_; }

private:
    QCoro::Task<HttpResponse> handleInfo(HttpRequest& request, ServerStart start);

    Options options_;
    RateLimiter info_{60};
    RateLimiter pair_{10};
};
