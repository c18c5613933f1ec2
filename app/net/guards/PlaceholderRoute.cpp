/*
 * Registers a route that answers every request as not built, after its rate limit.
 */
#include "net/guards/PlaceholderRoute.h"

#include "net/guards/RequestGuards.h"
#include "net/http/ApiPaths.h"
#include "net/http/JsonResponse.h"
#include "net/http/RouteGroup.h"

void addPlaceholderRoute(Router& router, const QByteArray& method, const char* path, RateLimiter* limiter) {
    router.add(method, apiPath(path), [limiter](HttpRequest& request) -> QCoro::Task<HttpResponse> {
        // The handler keeps the bare pointer, so a limiter must outlive the route; null means no
        // limit.
        if (limiter && !limiter->tryAcquire(remoteAddressOf(request)))
            co_return rateLimitedResponse();
        co_return notBuiltResponse();
    });
}
