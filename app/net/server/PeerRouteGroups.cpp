/*
 * Registers the webcam routes, each behind the same chain: rate limit, then pairing check where
 * asked for, then the not-built reply. The handlers point back to this object and its limiters, so
 * it must outlive the router. Limiters are asked with the caller's remote address.
 */
#include "net/server/PeerRouteGroups.h"

#include "net/guards/RequestGuards.h"
#include "net/http/ApiPaths.h"
#include "net/http/JsonResponse.h"
#include "net/pairing/PeerAuthentication.h"

PeerRouteGroups::PeerRouteGroups(const FavoriteDevicesNotifier& favorites)
    : favorites_(favorites) {}

// A null limiter leaves the route unlimited. The handler keeps the limiter pointer, not a copy, so
// routes given the same limiter share its count.
void PeerRouteGroups::limited(Router& router, const QByteArray& method, const char* path,
                              RateLimiter* limiter, bool pairedDevice) {
    router.add(method, apiPath(path),
               [this, limiter, pairedDevice](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                   // The limit comes first, so requests from unpaired devices use up tokens too
                   // and, once over it, get the rate-limit reply instead of 401.
                   if (limiter && !limiter->tryAcquire(remoteAddressOf(request)))
                       co_return rateLimitedResponse();
                   if (pairedDevice && !isPairedDeviceRequest(request, favorites_))
                       co_return errorResponse(401, QStringLiteral("unpaired-devices"));
                   co_return notBuiltResponse();
               });
}

void PeerRouteGroups::registerRoutes(Router& router, const ServerStart&) {
    // Controller session, then artifacts, then the host session: the order the table is served in.
    limited(router, "PUT", "webcam/controller-sessions/<sessionId>/state", &state_);
    limited(router, "POST", "webcam/controller-sessions/<sessionId>/candidates", &candidates_);
    limited(router, "POST", "webcam/controller-sessions/<sessionId>/artifacts/<artifactId>/prepare",
            &prepare_);
    limited(router, "POST", "webcam/controller-sessions/<sessionId>/artifacts/<artifactId>/media", &media_);
    limited(router, "POST", "webcam/controller-sessions/<sessionId>/artifacts/<artifactId>/poster", &poster_);
    limited(router, "GET", "webcam/controller-sessions/<sessionId>/artifacts/<artifactId>", &status_);
    limited(router, "DELETE", "webcam/controller-sessions/<sessionId>/artifacts/<artifactId>", &cancel_);
    limited(router, "GET", "webcam/preflight", &preflight_, true);
    limited(router, "POST", "webcam/sessions", &create_, true);
    // Shares candidates_ with the controller route above, so calls to both count together; the
    // next route shares state_ in the same way.
    limited(router, "POST", "webcam/sessions/<sessionId>/candidates", &candidates_);
    limited(router, "GET", "webcam/sessions/<sessionId>", &state_);
    limited(router, "POST", "webcam/sessions/<sessionId>/commands", &commands_);
    // Neither limiter nor pairing check: goes straight to the not-built reply.
    limited(router, "DELETE", "webcam/sessions/<sessionId>", nullptr);
}
