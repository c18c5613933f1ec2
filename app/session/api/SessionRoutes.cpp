#include "session/api/SessionRoutes.h"

#include "net/guards/PlaceholderRoute.h"
#include "net/pairing/PeerAuthentication.h"

SessionRoutes::SessionRoutes(const FavoriteDevicesNotifier& favorites)
    : favorites_(favorites) {}

void SessionRoutes::registerRoutes(Router& router, const ServerStart&) {
    const auto paired = [this](const HttpRequest& request) { return isPairedDeviceRequest(request, favorites_); };
    addPlaceholderRoute(router, "PUT", "webcam/controller-sessions/<sessionId>/state", &state_);
    addPlaceholderRoute(router, "POST", "webcam/controller-sessions/<sessionId>/candidates", &candidates_);
    addPlaceholderRoute(router, "GET", "webcam/preflight", &preflight_, paired);
    addPlaceholderRoute(router, "POST", "webcam/sessions", &create_, paired);
    addPlaceholderRoute(router, "POST", "webcam/sessions/<sessionId>/candidates", &candidates_);
    addPlaceholderRoute(router, "GET", "webcam/sessions/<sessionId>", &state_);
    addPlaceholderRoute(router, "POST", "webcam/sessions/<sessionId>/commands", &commands_);
    addPlaceholderRoute(router, "DELETE", "webcam/sessions/<sessionId>", nullptr);
}
