#pragma once

#include "net/discovery/Device.h"
#include "net/guards/RateLimiter.h"
#include "net/http/RouteGroup.h"

#include <functional>

// The discovery routes: info and hello. A hello is taken at its word for the
// nearby list, but moves a paired device's stored address only when the TLS client certificate it
// came with has that device's fingerprint.
class DiscoveryRoutes : public RouteGroup {
public:
    struct Options {
        QString deviceModel;
        // Whether the nearby-device list currently answers discovery (true when it is not there).
        std::function<bool()> discoverable = [] { return true; };
        // A peer that asked us to describe ourselves and announced where it listens.
        std::function<void(const QString& ip, int port, const std::optional<QString>& fingerprint)>
            registerAnnouncingPeer = [](const QString&, int, const std::optional<QString>&) {};
        // A peer that greeted us: listed as nearby.
        std::function<void(const Device&)> upsertNearbyDevice = [](const Device&) {};
        // Moves a paired device's stored address; only called for a greeting proven by its certificate.
        std::function<void(const Device&)> updateFavoriteAddress = [](const Device&) {};
        std::function<void(const QString&)> addLog = [](const QString&) {};
    };

    explicit DiscoveryRoutes(Options options);

    void registerRoutes(Router& router, const ServerStart& start) override;

    RateLimiter& infoLimiter() { return info_; }

private:
    QCoro::Task<HttpResponse> handleInfo(HttpRequest& request, ServerStart start);
    QCoro::Task<HttpResponse> handleHello(HttpRequest& request, ServerStart start);
    RegisterDto ownRegisterDto(const ServerStart& start) const;

    Options options_;
    RateLimiter info_{60};
};
