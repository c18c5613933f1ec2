/*
 * Registers a placeholder answer for each artifact method and path, and gives each its own rate
 * limiter. The limiters are handed over by address, so this object must stay in place for as long
 * as the router serves the routes.
 */
#include "captures/api/ArtifactRoutes.h"

#include "net/guards/PlaceholderRoute.h"

void ArtifactRoutes::registerRoutes(Router& router, const ServerStart&) {
    addPlaceholderRoute(router, "POST", "webcam/controller-sessions/<sessionId>/artifacts/<artifactId>/prepare",
                        &prepare_);
    addPlaceholderRoute(router, "POST", "webcam/controller-sessions/<sessionId>/artifacts/<artifactId>/media",
                        &media_);
    addPlaceholderRoute(router, "POST", "webcam/controller-sessions/<sessionId>/artifacts/<artifactId>/poster",
                        &poster_);
    addPlaceholderRoute(router, "GET", "webcam/controller-sessions/<sessionId>/artifacts/<artifactId>", &status_);
    addPlaceholderRoute(router, "DELETE", "webcam/controller-sessions/<sessionId>/artifacts/<artifactId>",
                        &cancel_);
}
